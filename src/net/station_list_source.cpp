/*
 * Reads a station list's bytes from wherever its address points. An http or https address goes
 * through an HttpTransfer, a file: URL through ReadLocalFile, and text a person typed is first
 * turned into one of these addresses. StationListReader picks the path in Start and answers
 * through Read or Failed. Both paths end in the same LooksLikeWebPage check, so a downloaded list
 * and a local one are refused alike. Local reading stats the path, opens it without blocking and
 * stats the descriptor again, so a FIFO or a device never holds the thread.
 */
#include "net/station_list_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/station_list.h"
#include "kavro_config.h"
#include "net/http_client.h"

namespace kavro {

namespace {

// The address is shown with PreferLocalFile, so a file: URL appears as a plain path; Kind::WebPage
// lets callers tell this refusal apart from a read that failed.
StationListError WebPageError(const QUrl& address) {
    return {QStringLiteral("%1 gave a web page, not a station list")
                .arg(address.toDisplayString(QUrl::PreferLocalFile)),
            StationListError::Kind::WebPage};
}

StationListError Unreadable(const QString& message) {
    return {message, StationListError::Kind::Unreadable};
}

QString SystemReason(int error_number) {
    return QString::fromLocal8Bit(std::strerror(error_number));
}

// What a path that is no regular file is, for the message that refuses it.
StationListError NotAFile(const QString& path, mode_t mode) {
    // Folders and FIFOs get their own wording; sockets, character and block devices and any other
    // kind fall through to the general message below.
    if (S_ISDIR(mode)) {
        return Unreadable(QStringLiteral("%1 is a folder, not a station list").arg(path));
    }
    if (S_ISFIFO(mode)) {
        return Unreadable(
            QStringLiteral("%1 is a named pipe (FIFO), not a station list").arg(path));
    }
    return Unreadable(QStringLiteral("%1 is not a regular file, not a station list").arg(path));
}

// Closes the descriptor on every way out of ReadLocalFile, the throws included; copying is deleted
// so it is closed only once, and a negative value from a failed open is never closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Only regular files are read, and nothing here may wait: opening a FIFO without
// a writer, or a device, would otherwise hold the UI thread (and with it the
// termination signals) for good.
QByteArray ReadLocalFile(const QUrl& address, qsizetype max_size) {
    const QString path = address.toLocalFile();
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes; a missing path throws with
    // the system's reason text.
    if (::stat(native.constData(), &info) != 0) {
        throw Unreadable(QStringLiteral("Cannot read %1: %2").arg(path, SystemReason(errno)));
    }
    if (!S_ISREG(info.st_mode)) {
        throw NotAFile(path, info.st_mode);
    }
    // The path may have been replaced since: opened without waiting and looked at again.
    const FileDescriptor file(
        ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // O_NONBLOCK lets open return at once even if the path now names a FIFO with no writer; the
    // fstat below then judges the object actually opened, not the name.
    if (file.Get() < 0) {
        throw Unreadable(QStringLiteral("Cannot read %1: %2").arg(path, SystemReason(errno)));
    }
    if (::fstat(file.Get(), &info) != 0) {
        throw Unreadable(QStringLiteral("Cannot read %1: %2").arg(path, SystemReason(errno)));
    }
    if (!S_ISREG(info.st_mode)) {
        throw NotAFile(path, info.st_mode);
    }
    // Read one byte past the limit: a file that grows meanwhile must not fill memory.
    QByteArray bytes;
    // One byte more than allowed is asked for: if it arrives, the file is known to be too large
    // without reading the rest.
    const qsizetype wanted = max_size + 1;
    // The first buffer is the reported size plus one byte, at least 4096 and at most wanted.
    // Example: a 10000-byte file gets 10001 bytes; the first read returns 10000, the next returns
    // 0, and the loop ends after one pass.
    bytes.resize(std::min<qsizetype>(wanted, std::max<qsizetype>(info.st_size + 1, 4096)));
    qsizetype filled = 0;
    while (filled < wanted) {
        // A full buffer doubles, never past wanted; a file whose reported size is 0 but has
        // content grows 4096, 8192 and so on.
        if (filled == bytes.size()) {
            bytes.resize(std::min(wanted, bytes.size() * 2));
        }
        const ssize_t got = ::read(file.Get(), bytes.data() + filled,
                                   static_cast<std::size_t>(bytes.size() - filled));
        // A read cut short by a signal is simply repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw Unreadable(QStringLiteral("Cannot read %1: %2").arg(path, SystemReason(errno)));
        }
        // Zero bytes means end of file; filled then holds everything read.
        if (got == 0) {
            break;
        }
        filled += got;
    }
    bytes.truncate(filled);
    // More than max_size bytes means the extra probe byte arrived; nothing read is returned.
    if (bytes.size() > max_size) {
        throw Unreadable(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(max_size));
    }
    return bytes;
}

}  // namespace

StationListReader::StationListReader(QUrl address, HttpSettings http, QObject* parent)
    : QObject(parent), address_(std::move(address)), http_(std::move(http)) {}

// Local addresses never get a transfer; the read is queued so Read or Failed never comes from
// within Start, and a reader deleted before then never runs it.
void StationListReader::Start() {
    if (!IsWebStationList(address_)) {
        // Told from the event loop, as a download's end is.
        QMetaObject::invokeMethod(this, &StationListReader::ReadHere, Qt::QueuedConnection);
        return;
    }
    // The transfer is a child of the reader, so deleting the reader deletes the transfer too,
    // which then reports nothing.
    auto* transfer = new HttpTransfer(address_, http_, this);
    connect(transfer, &HttpTransfer::Finished, this, [this, transfer](const HttpAnswer& answer) {
        // deleteLater, because the transfer is still inside its own signal when this runs.
        transfer->deleteLater();
        QByteArray body;
        try {
            // StationListFromAnswer throws for a web page; that becomes Failed instead of Read.
            body = StationListFromAnswer(address_, answer);
        } catch (const StationListError& error) {
            Q_EMIT Failed(error);
            return;
        }
        Q_EMIT Read(body);
    });
    connect(transfer, &HttpTransfer::Failed, this, [this, transfer](const HttpError& error) {
        transfer->deleteLater();
        // The transfer's error is translated into a station-list error, which may turn it into a
        // web-page refusal.
        Q_EMIT Failed(StationListDownloadError(address_, error));
    });
    transfer->Start();
}

void StationListReader::ReadHere() {
    QByteArray body;
    try {
        // The download's body limit also bounds a local file, so both sources share one size
        // limit.
        body = ReadLocalStationList(address_, http_.max_body);
    } catch (const StationListError& error) {
        Q_EMIT Failed(error);
        return;
    }
    Q_EMIT Read(body);
}

bool IsWebStationList(const QUrl& address) {
    const QString scheme = address.scheme().toLower();
    // The scheme is compared in lower case, so "HTTPS:" counts as a download too.
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QByteArray ReadLocalStationList(const QUrl& address, qsizetype max_size) {
    // Any other scheme, or none, is refused as Unreadable before the file system is touched.
    if (address.scheme().toLower() != QLatin1String("file")) {
        throw StationListError(
            QStringLiteral("Not a station-list address: %1").arg(address.toDisplayString()),
            StationListError::Kind::Unreadable);
    }
    QByteArray body = ReadLocalFile(address, max_size);
    if (LooksLikeWebPage(body)) {
        throw WebPageError(address);
    }
    return body;
}

StationListError StationListDownloadError(const QUrl& address, const HttpError& error) {
    // A partial body exists only for a 2xx answer; if it starts like a web page the failure is
    // reported as WebPage and that body is dropped, otherwise message and partial body carry over.
    if (LooksLikeWebPage(error.PartialBody())) {
        return WebPageError(address);
    }
    return {error.Message(), StationListError::Kind::Unreadable, error.PartialBody()};
}

QByteArray StationListFromAnswer(const QUrl& address, HttpAnswer answer) {
    // The media type has no parameters, so "text/html; charset=utf-8" matches too; a body that
    // looks like HTML is refused whatever its type says.
    if (answer.media_type == "text/html" || LooksLikeWebPage(answer.body)) {
        throw WebPageError(address);
    }
    return std::move(answer.body);
}

bool IsLocalStationList(const QUrl& address) {
    return address.isLocalFile();
}

QUrl StationListAddressFromText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    // A URL names its scheme; everything else is a path.
    static const QLatin1String kSchemes[] = {QLatin1String("http:"), QLatin1String("https:"),
                                             QLatin1String("file:")};
    for (const QLatin1String scheme : kSchemes) {
        if (trimmed.startsWith(scheme, Qt::CaseInsensitive)) {
            return QUrl(trimmed);
        }
    }
    if (trimmed.contains(QLatin1String("://"))) {
        return QUrl(trimmed);  // a scheme no list comes from: refused later
    }
    QString path = trimmed;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        // Only the tilde is dropped, so the slash after it joins the home path.
        path = QDir::homePath() + path.sliced(1);
    }
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

QUrl DefaultStationListAddress() {
    // A non-empty fixed address from the build wins over any file.
    if (const QLatin1String fixed(config::kStationListUrl); !fixed.isEmpty()) {
        return QUrl(fixed);
    }
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                        QLatin1String(config::kStarterListFromBinDir));
    // The source-tree copy is used only when the installed list is missing and the copy exists;
    // otherwise the installed path is returned even if missing, so the later read names that path.
    if (!QFileInfo::exists(installed)) {
        if (const QString source = QString::fromUtf8(config::kStarterListInSourceTree);
            QFileInfo::exists(source)) {
            return QUrl::fromLocalFile(source);
        }
    }
    return QUrl::fromLocalFile(installed);
}

}  // namespace kavro
