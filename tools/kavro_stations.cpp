// kavro-stations: encode, decode and inspect station lists from the command line,
// for whoever publishes them. Lists are fetched with the player's own HTTP transfer, so
// a list that this tool reads is read the same way by the player.
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "core/base64.h"
#include "core/station_list.h"
#include "core/text_codec.h"
#include "kavro_config.h"
#include "net/blocking_http.h"
#include "net/station_list_source.h"

namespace {

// The exit codes are part of the tool's interface: scripts tell the cases apart.
constexpr int kExitOk = 0;
// The list parsed but has a line without "|": List still prints every other entry.
constexpr int kExitListError = 1;
// Returned only by main, when a SourceError escapes Run.
constexpr int kExitSourceError = 2;
// 64 is the conventional sysexits value for wrong usage.
constexpr int kExitUsage = 64;

// The three characters that lead a body written by `encode`. The player ignores
// whatever they are; these lie outside the alphabet, so a reader that forgets to
// drop them decodes nothing rather than shifted garbage, and they are not taken
// for the first station's characters by someone reading the file.
constexpr QByteArrayView kBodyPrefix = "~~~";
// The prefix length must match the count the player skips, or encoded bodies would shift.
static_assert(kBodyPrefix.size() == kavro::kIgnoredLeadingChars);

constexpr char kUsage[] =
    "Usage: kavro-stations COMMAND [ARGUMENT]\n"
    "\n"
    "Encode, decode and inspect Kavro Radio station lists.\n"
    "\n"
    "Commands:\n"
    "  alphabet         print the 64 characters of the list encoding, in value order\n"
    "  encode [FILE]    turn a plain list text (FILE, or standard input) into a body\n"
    "                   as the server sends it: the three characters \"~~~\", then the\n"
    "                   encoded list, with no line break after it\n"
    "  decode SOURCE    print the list text of a body, bytes as they are (a plain\n"
    "                   list is printed as it is)\n"
    "  list SOURCE      print one JSON object per entry and line,\n"
    "                   {\"name\": \"...\", \"url\": \"...\"}, as UTF-8 (names written in\n"
    "                   CP949 are converted)\n"
    "\n"
    "SOURCE is a file's path, a file: URL, \"-\" for standard input, or an http://\n"
    "or https:// address, read exactly as the player reads its list.\n"
    "\n"
    "A list comes in two forms, told apart by what it holds. Plain list text: one\n"
    "station per line, \"name|address\", in UTF-8; lines starting with \"#\" are\n"
    "comments and blank lines are skipped. Encoded: three characters that are\n"
    "ignored, whatever they are, then the encoded list text on one line.\n"
    "\n"
    "Exit status: 0 success; 1 the list has a line without \"|\" (every other entry\n"
    "is printed, the error goes to standard error); 2 the source could not be read\n"
    "or downloaded, or is a web page; 64 wrong usage.\n"
    "\n"
    "Options:\n"
    "  --help           show this text\n"
    "  --version        show the version\n";

// The message is a QString, so what() returns fixed text; main prints Message() instead.
class SourceError : public std::exception {
public:
    explicit SourceError(QString message) : message_(std::move(message)) {}
    const QString& Message() const { return message_; }
    const char* what() const noexcept override { return "source error"; }

private:
    QString message_;
};

// Raw bytes with no conversion; an empty view writes nothing.
void WriteBytes(std::FILE* stream, QByteArrayView bytes) {
    if (!bytes.isEmpty()) {
        std::fwrite(bytes.data(), 1, static_cast<size_t>(bytes.size()), stream);
    }
}

void WriteLine(std::FILE* stream, const QString& text) {
    WriteBytes(stream, text.toUtf8());
    std::fputc('\n', stream);
}

// Wraps the already open FILE* and reads it to its end; a failure to open turns into a
// SourceError, which gives exit 2.
QByteArray ReadAll(std::FILE* stream, const QString& name) {
    QFile file;
    if (!file.open(stream, QIODevice::ReadOnly)) {
        throw SourceError(QStringLiteral("cannot read %1: %2").arg(name, file.errorString()));
    }
    return file.readAll();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw SourceError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    return file.readAll();
}

// The list's bytes from standard input, or from a path or an address read as the
// player reads its list.
QByteArray ReadSource(const QString& source) {
    // "-" is checked before address parsing, so it never reaches StationListAddressFromText.
    if (source == QLatin1String("-")) {
        return ReadAll(stdin, QStringLiteral("standard input"));
    }
    const QUrl address = kavro::StationListAddressFromText(source);
    // An invalid address is rejected before any read or download starts.
    if (!address.isValid()) {
        throw SourceError(QStringLiteral("not a valid address: %1").arg(source));
    }
    try {
        return kavro::ReadStationList(address, kavro::HttpClient());
    } catch (const kavro::StationListError& error) {
        throw SourceError(
            QStringLiteral("reading %1 failed: %2").arg(source, kavro::MessageOf(error)));
    }
}

// The list text of a body in either form.
QByteArray ListText(const QByteArray& body) {
    // A plain body is returned unchanged; any other form is decoded, so `decode` prints plain
    // lists as they are.
    return kavro::RecogniseStationListForm(body) == kavro::StationListForm::Plain
               ? body
               : kavro::DecodeStationListBody(body);
}

// JSON string body: UTF-8 passes through; quotes, backslashes and control
// characters are escaped so that every entry stays on its own line.
QByteArray JsonString(const QString& text) {
    QByteArray out;
    // A lower bound: one byte per ASCII character plus two quotes. Escapes and non-ASCII
    // characters grow the buffer further.
    out.reserve(text.size() + 2);
    out.append('"');
    for (QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
            case u'"':
                out.append("\\\"");
                break;
            case u'\\':
                out.append("\\\\");
                break;
            case u'\n':
                out.append("\\n");
                break;
            case u'\r':
                out.append("\\r");
                break;
            case u'\t':
                out.append("\\t");
                break;
            default:
                if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029) {
                    out.append(QStringLiteral("\\u%1")
                                   .arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'))
                                   .toLatin1());
                } else {
                    // Each QChar is encoded alone, so a surrogate pair is converted one half at a
                    // time.
                    out.append(QString(c).toUtf8());
                }
        }
    }
    out.append('"');
    return out;
}

int Alphabet() {
    WriteBytes(stdout, kavro::kStationListAlphabet);
    std::fputc('\n', stdout);
    return kExitOk;
}

// With no FILE, standard input is read. Nothing is written until the input has been read.
int Encode(const std::optional<QString>& file) {
    const QByteArray text =
        file ? ReadFile(*file) : ReadAll(stdin, QStringLiteral("standard input"));
    WriteBytes(stdout, kBodyPrefix);
    // No newline follows the encoded text, matching the body form the usage text describes.
    WriteBytes(stdout, kavro::EncodeText(text));
    return kExitOk;
}

int Decode(const QString& source) {
    WriteBytes(stdout, ListText(ReadSource(source)));
    return kExitOk;
}

// Names and addresses go through DisplayText, so CP949 bytes come out as UTF-8 before JSON
// escaping.
int List(const QString& source) {
    const kavro::ParsedStationList parsed = kavro::ParseStationListBody(ReadSource(source));
    for (const kavro::StationEntry& entry : parsed.entries) {
        QByteArray line = "{\"name\": ";
        line += JsonString(kavro::DisplayText(entry.name));
        line += ", \"url\": ";
        line += JsonString(kavro::DisplayText(entry.url));
        line += "}\n";
        WriteBytes(stdout, line);
    }
    // stdout is flushed before the error goes to stderr, so on a shared terminal the entries
    // appear before the message.
    std::fflush(stdout);
    // An error string here means the list had a line without "|"; the entries before and after it
    // are already printed.
    if (!parsed.error.isEmpty()) {
        WriteLine(stderr, parsed.error);
        return kExitListError;
    }
    return kExitOk;
}

int UsageError(const QString& message) {
    WriteLine(stderr, QStringLiteral("kavro-stations: %1").arg(message));
    WriteLine(stderr, QStringLiteral("Try 'kavro-stations --help'."));
    return kExitUsage;
}

// The first argument is the command and the rest are its arguments; help and version ignore any
// extras.
int Run(const QStringList& args) {
    if (args.isEmpty()) {
        return UsageError(QStringLiteral("no command given"));
    }
    const QString& command = args.first();
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == QLatin1String("--version")) {
        std::printf("kavro-stations %s\n", kavro::config::kVersion);
        return kExitOk;
    }
    if (command == QLatin1String("alphabet")) {
        if (!rest.isEmpty()) {
            return UsageError(QStringLiteral("alphabet takes no argument"));
        }
        return Alphabet();
    }
    if (command == QLatin1String("encode")) {
        if (rest.size() > 1) {
            return UsageError(QStringLiteral("encode takes at most one FILE"));
        }
        // "-" is the same as giving no FILE: standard input.
        if (rest.isEmpty() || rest.first() == QLatin1String("-")) {
            return Encode(std::nullopt);
        }
        return Encode(rest.first());
    }
    if (command == QLatin1String("decode") || command == QLatin1String("list")) {
        // decode and list both need exactly one SOURCE; the command name goes into the usage
        // message.
        if (rest.size() != 1) {
            return UsageError(QStringLiteral("%1 takes one SOURCE").arg(command));
        }
        return command == QLatin1String("decode") ? Decode(rest.first()) : List(rest.first());
    }
    return UsageError(QStringLiteral("unknown command '%1'").arg(command));
}

}  // namespace

int main(int argc, char** argv) {
    // The event loop serves the waiting download; nothing here needs a display.
    QCoreApplication app(argc, argv);
    // The first entry is the program name and is dropped, so Run sees only the command and its
    // arguments.
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    try {
        const int code = Run(args);
        std::fflush(stdout);
        return code;
    } catch (const SourceError& error) {
        std::fflush(stdout);
        WriteLine(stderr, QStringLiteral("kavro-stations: %1").arg(error.Message()));
        return kExitSourceError;
    }
}
