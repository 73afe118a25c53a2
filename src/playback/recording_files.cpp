/*
 * Creates a station's recording folder one level at a time, opens each new recording file under a
 * name that takes a copy number when it clashes, and writes bytes so that a failed write is cut
 * back off the file. Open must succeed before Write and Close. Open reports each created path
 * through file_started_ and resets size_; Write keeps size_ as the file's length, and Close uses
 * it to delete a file that got no bytes. Each method returns an empty string on success, or else a
 * translated message naming the path and the system's error text.
 */
#include "playback/recording_files.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <glib.h>

#include "core/recording_names.h"

namespace kavro {

namespace {

// Copies of one name within a second before giving up.
constexpr int kMaxCopies = 99;

QString ErrnoText(int error) {
    return QString::fromUtf8(g_strerror(error));
}

}  // namespace

RecordingFiles::RecordingFiles(const QString& folder, const QString& station,
                               std::function<void(const QString& file)> file_started)
    : base_(folder),
      folder_(folder + QLatin1Char('/') + SafeFileName(station)),
      file_started_(std::move(file_started)) {}

QString RecordingFiles::MakeFolder() {
    // Only base_ needs checking: folder_ is built from it, so folder_ is absolute exactly when
    // base_ is.
    if (!base_.startsWith(QLatin1Char('/'))) {
        return FolderFailed(ENOENT);  // never a folder relative to wherever the player runs
    }
    const QByteArray native = QFile::encodeName(folder_);
    // Makes each prefix that ends before a slash, then the whole path. For /a/b it makes /a, then
    // /a/b. EEXIST is accepted at every level, so folders that already exist are not errors.
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != '/') {
            continue;
        }
        const QByteArray prefix = native.left(i);
        if (::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST) {
            return FolderFailed(errno);
        }
    }
    // mkdir's EEXIST also covers a plain file of that name, so the final path must be checked to
    // be a directory.
    struct stat status {};
    if (::stat(native.constData(), &status) != 0) {
        return FolderFailed(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return FolderFailed(ENOTDIR);
    }
    return {};
}

QString RecordingFiles::FolderFailed(int error_number) const {
    return QCoreApplication::translate("StreamRecorder",
                                       "Recording stopped: cannot make the folder %1: %2")
        .arg(folder_, ErrnoText(error_number));
}

QString RecordingFiles::WriteFailed(int error_number) const {
    return QCoreApplication::translate("StreamRecorder",
                                       "Recording stopped: cannot write to the file %1: %2")
        .arg(path_, ErrnoText(error_number));
}

QString RecordingFiles::Open(const QString& title, const QString& extension, bool partial) {
    const QDateTime now = QDateTime::currentDateTime();
    int open_error = 0;
    // O_EXCL makes a taken name fail with EEXIST instead of reusing the file, which moves on to
    // the next copy number. A created file, or any other error, ends the loop. If all kMaxCopies
    // names exist, the message names the last copy tried, with EEXIST.
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
        path_ =
            folder_ + QLatin1Char('/') + RecordingFileName(now, title, extension, copy, partial);
        const int fd = ::open(QFile::encodeName(path_).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        // errno is saved before the next statement can change it.
        open_error = errno;
        file_ = FileDescriptor(fd);
        if (file_.IsOpen() || open_error != EEXIST) {
            break;
        }
    }
    if (!file_.IsOpen()) {
        return QCoreApplication::translate("StreamRecorder",
                                           "Recording stopped: cannot create the file %1: %2")
            .arg(path_, ErrnoText(open_error));
    }
    size_ = 0;
    if (file_started_) {
        file_started_(path_);
    }
    return {};
}

QString RecordingFiles::Write(QByteArrayView bytes) {
    const qint64 before = size_;
    while (!bytes.isEmpty()) {
        const ssize_t written =
            ::write(file_.Get(), bytes.data(), static_cast<size_t>(bytes.size()));
        // A signal that interrupts write is not an error: the same bytes are tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A short write loops with the rest of the bytes. A return of zero sets no errno, so it is
        // reported as ENOSPC.
        if (written <= 0) {
            const int error_number = written < 0 ? errno : ENOSPC;
            // Taken back, so the file still ends where the last whole write did.
            if (::ftruncate(file_.Get(), before) == 0) {
                // If ftruncate fails, size_ keeps counting the bytes that did reach the file.
                size_ = before;
            }
            return WriteFailed(error_number);
        }
        size_ += written;
        bytes = bytes.sliced(written);
    }
    return {};
}

QString RecordingFiles::Close() {
    if (!file_.IsOpen()) {
        return {};
    }
    const int error_number = file_.Close();
    if (size_ == 0) {
        ::unlink(QFile::encodeName(path_).constData());
    }
    // A nonzero result from closing is reported as a write error naming path_.
    return error_number == 0 ? QString() : WriteFailed(error_number);
}

}  // namespace kavro
