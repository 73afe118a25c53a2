// kavro-stations as a list maker runs it: a separate process, a real web server.
#include <memory>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "net_fixtures.h"
#include "nginx_server.h"

namespace kavro {
namespace {

// exit_code remains -1 when the tool did not start, did not finish, or did not exit normally. In
// those cases err explains what happened.
struct ToolRun {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// The input is written and standard input is closed, so a tool reading "-" sees the end of input.
// It gets 10 seconds to start and 60 seconds to finish before it is killed.
ToolRun RunTool(const QStringList& args, const QByteArray& input = {}) {
    QProcess tool;
    tool.start(QStringLiteral(KAVRO_STATIONS_TOOL), args);
    ToolRun run;
    if (!tool.waitForStarted(10000)) {
        run.err = "kavro-stations did not start";
        return run;
    }
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished();
        run.err = "kavro-stations did not finish";
        return run;
    }
    // A crash gives -1 rather than whatever exit code QProcess reports.
    run.exit_code = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

// Splitting "a\nb\n" on newlines gives "a", "b" and a trailing empty element, which is dropped.
// Empty text gives no lines at all.
QList<QByteArray> Lines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

class StationsToolTest : public ::testing::Test {
protected:
    // One nginx serves the shared folder for the whole suite. SetUp stops each test, with the
    // error log, if it did not start.
    static void SetUpTestSuite() {
        root_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(test::FillServedFolder(root_->path()));
        server_ = std::make_unique<test::NginxServer>(root_->path());
    }
    static void TearDownTestSuite() {
        server_.reset();
        root_.reset();
    }
    void SetUp() override { ASSERT_TRUE(server_->IsRunning()) << server_->Log().toStdString(); }

    static QString Url(const char* path) {
        return server_->Url(QString::fromLatin1(path)).toString();
    }

    static std::unique_ptr<QTemporaryDir> root_;
    static std::unique_ptr<test::NginxServer> server_;
};

std::unique_ptr<QTemporaryDir> StationsToolTest::root_;
std::unique_ptr<test::NginxServer> StationsToolTest::server_;

// Each output line must be a JSON object with exactly the keys name and url whose values, as
// UTF-8, equal the fixture entry at the same index. The Jazz line is also compared byte for byte,
// to pin the spacing and the escaping of quotes.
TEST_F(StationsToolTest, ListPrintsOneJsonObjectPerEntry) {
    const ToolRun run = RunTool({QStringLiteral("list"), Url("/radio.cfg")});
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QByteArray());
    const QList<QByteArray> lines = Lines(run.out);
    const QList<StationEntry> expected = test::FixtureEntries();
    ASSERT_EQ(lines.size(), expected.size()) << run.out.toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        QJsonParseError parse_error;
        const QJsonDocument json = QJsonDocument::fromJson(lines[i], &parse_error);
        ASSERT_EQ(parse_error.error, QJsonParseError::NoError);
        EXPECT_EQ(json.object().keys(),
                  (QStringList{QStringLiteral("name"), QStringLiteral("url")}));
        EXPECT_EQ(json[QLatin1String("name")].toString().toUtf8(), expected[i].name);
        EXPECT_EQ(json[QLatin1String("url")].toString().toUtf8(), expected[i].url);
    }
    EXPECT_EQ(lines[3], R"({"name": "Jazz \"Late Night\"", "url": "http://127.0.0.1:8000/jazz"})");
}

// The bad second line (index 1) gives exit code 1. Both good entries still appear on stdout, and
// the error appears on stderr.
TEST_F(StationsToolTest, ListReportsTheIndexErrorAfterEveryGoodEntry) {
    const ToolRun run = RunTool({QStringLiteral("list"), Url("/broken.cfg")});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out,
              "{\"name\": \"First\", \"url\": \"http://127.0.0.1:8000/first\"}\n"
              "{\"name\": \"Second\", \"url\": \"http://127.0.0.1:8000/second\"}\n");
    EXPECT_EQ(run.err, "List index out of bounds (1)\n");
}

// The encoded list's output is the reference. The plain file must list identically by path, by
// file: URL and over http, and decode must give back the fixture text. A served HTML page exits
// with 2 and names a web page.
TEST_F(StationsToolTest, PlainListsAreReadFromPathsFileUrlsAndTheWeb) {
    const QString path = root_->filePath(QStringLiteral("mine.txt"));
    ASSERT_TRUE(test::WriteFile(path, test::ReadFixture(QStringLiteral("stations.txt"))));
    ASSERT_TRUE(test::WriteFile(root_->filePath(QStringLiteral("page.cfg")), "<html></html>"));
    const ToolRun encoded = RunTool({QStringLiteral("list"), Url("/radio.cfg")});
    ASSERT_EQ(encoded.exit_code, 0);
    for (const QString& source : {path, QUrl::fromLocalFile(path).toString(), Url("/mine.txt")}) {
        SCOPED_TRACE(source.toStdString());
        const ToolRun run = RunTool({QStringLiteral("list"), source});
        EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, encoded.out);
        const ToolRun decoded = RunTool({QStringLiteral("decode"), source});
        EXPECT_EQ(decoded.out, test::ReadFixture(QStringLiteral("stations.txt")));
    }
    const ToolRun page = RunTool({QStringLiteral("list"), Url("/page.cfg")});
    EXPECT_EQ(page.exit_code, 2);
    EXPECT_TRUE(page.err.contains("web page")) << page.err.toStdString();
}

// For both list and decode, an unreadable source exits with 2, prints nothing on stdout, and names
// the failure on stderr.
TEST_F(StationsToolTest, SourcesThatCannotBeReadExitWith2) {
    const struct {
        const char* name;
        QString source;
        const char* says;
    } cases[] = {
        {"missing on the server", Url("/missing.cfg"), "HTTP 404 Not Found"},
        {"missing file", root_->filePath(QStringLiteral("nothing-here.cfg")), "nothing-here.cfg"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        for (const char* command : {"list", "decode"}) {
            SCOPED_TRACE(command);
            const ToolRun run = RunTool({QLatin1String(command), test.source});
            EXPECT_EQ(run.exit_code, 2);
            EXPECT_EQ(run.out, QByteArray());
            EXPECT_TRUE(run.err.contains(test.says)) << run.err.toStdString();
        }
    }
}

TEST_F(StationsToolTest, EncodeThenDecodeGivesTheBytesBack) {
    // The published fixture is what encode writes for its text.
    const QByteArray text = test::ReadFixture(QStringLiteral("stations.txt"));
    // Without a path argument, encode reads the text from standard input.
    const ToolRun encoded = RunTool({QStringLiteral("encode")}, text);
    EXPECT_EQ(encoded.exit_code, 0);
    EXPECT_EQ(encoded.out, test::ReadFixture(QStringLiteral("radio.cfg")));

    // Every byte value, through files and standard input.
    QByteArray bytes;
    for (int round = 0; round < 3; ++round) {
        for (int value = 0; value < 256; ++value) {
            bytes.append(static_cast<char>(value));
        }
    }
    // 3 × 256 = 768 bytes, and chopping one leaves 767: 255 full groups of three plus 2 leftover
    // bytes.
    bytes.chop(1);  // not a whole number of groups of three
    const QString plain = root_->filePath(QStringLiteral("all-bytes.bin"));
    ASSERT_TRUE(test::WriteFile(plain, bytes));
    const ToolRun body = RunTool({QStringLiteral("encode"), plain});
    EXPECT_EQ(body.exit_code, 0);
    // "-" makes decode read the encoded body from standard input.
    const ToolRun decoded = RunTool({QStringLiteral("decode"), QStringLiteral("-")}, body.out);
    EXPECT_EQ(decoded.exit_code, 0);
    EXPECT_EQ(decoded.out, bytes);
}

// The CP949 text is encoded first and then listed from standard input. The names must come out as
// UTF-8 in the JSON.
TEST_F(StationsToolTest, Cp949NamesArePrintedAsUtf8) {
    const ToolRun body = RunTool({QStringLiteral("encode")},
                                 test::ReadFixture(QStringLiteral("stations_cp949.txt")));
    const ToolRun run = RunTool({QStringLiteral("list"), QStringLiteral("-")}, body.out);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out,
              "{\"name\": \"한국방송 제1라디오\", \"url\": \"http://127.0.0.1:8000/kbs1\"}\n"
              "{\"name\": \"음악 방송\", \"url\": \"http://127.0.0.1:8000/music\"}\n");
}

// The alphabet must be printed alone, followed by a single newline.
TEST(StationsTool, AlphabetIsThe64Characters) {
    const ToolRun run = RunTool({QStringLiteral("alphabet")});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, kStationListAlphabet.toByteArray() + '\n');
}

}  // namespace
}  // namespace kavro
