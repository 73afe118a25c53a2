#include "playback/stream_recorder.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <glib.h>

#include "core/audio_frames.h"
#include "core/id3_tag.h"
#include "core/recording_names.h"
#include "core/text_codec.h"

namespace kavro {

namespace {

// Enough of a stream to tell MP3 from AAC by two frames in a row.
constexpr qsizetype kSniffBytes = 8 * 1024;
// Bytes in which no frame was found: the stream is not framed as its type says
// (free-format MP3, junk), and is written as it comes.
constexpr qsizetype kMaxUnframedBytes = 256 * 1024;
// Copies of one name within a second before giving up.
constexpr int kMaxCopies = 99;

QString ErrnoText(int error) {
    return QString::fromUtf8(g_strerror(error));
}

}  // namespace

// Everything that touches the disk; lives on the writer thread.
class StreamRecorder::Writer {
public:
    Writer(StreamRecorder& owner, RecordingSetup setup)
        : owner_(owner), setup_(std::move(setup)), current_title_(setup_.title) {}

    QString error;

    bool Begin() {
        folder_ = setup_.folder + QLatin1Char('/') + SafeFileName(setup_.station);
        if (!MakeFolder()) {
            return false;
        }
        if (setup_.stream_start.size() >= kSniffBytes ||
            setup_.stream_start.trimmed().startsWith("#EXTM3U")) {
            Decide(setup_.stream_start);
        }
        return error.isEmpty();
    }

    bool Take(const Item& item) {
        if (item.title) {
            TakeTitle(*item.title);
        } else if (!scanner_) {
            sniffed_.append(item.audio);
            if (sniffed_.size() >= kSniffBytes) {
                Decide(sniffed_);
                if (scanner_) {
                    TakeAudio(std::exchange(sniffed_, QByteArray()));
                }
            }
        } else {
            TakeAudio(item.audio);
        }
        return error.isEmpty();
    }

    // Every frame that arrived whole goes into the last file; one the end cut
    // off is left out, so the file ends where a frame does.
    void End() {
        if (!scanner_ && !sniffed_.isEmpty() && error.isEmpty()) {
            Decide(sniffed_);
            if (scanner_) {
                TakeAudio(std::exchange(sniffed_, QByteArray()));
            }
        }
        if (hold_from_ >= 0 && error.isEmpty()) {
            WriteUpTo(last_boundary_);
            hold_from_ = -1;
        }
        // Frames that arrived whole, though the header after them did not.
        while (fd_ >= 0 && error.isEmpty() && pending_start_ == last_boundary_) {
            const int length = FrameLength(pending_);
            if (length <= 0 || length > pending_.size()) {
                break;
            }
            WriteUpTo(pending_start_ + length);
            last_boundary_ = pending_start_;
        }
        CloseFile();
    }

private:
    int FrameLength(QByteArrayView bytes) const {
        switch (container_) {
            case AudioContainer::Mp3:
                return MpegAudioFrameLength(bytes);
            case AudioContainer::Adts:
                return AdtsFrameLength(bytes);
            case AudioContainer::Ogg:
                return OggPageLength(bytes);
            case AudioContainer::Unknown:
                break;
        }
        return 0;
    }

    bool MakeFolder() {
        if (!setup_.folder.startsWith(QLatin1Char('/'))) {
            return FolderFailed(ENOENT);  // never a folder relative to wherever the player runs
        }
        const QByteArray native = QFile::encodeName(folder_);
        for (qsizetype i = 1; i <= native.size(); ++i) {
            if (i < native.size() && native[i] != '/') {
                continue;
            }
            const QByteArray prefix = native.left(i);
            if (::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST) {
                return FolderFailed(errno);
            }
        }
        struct stat status {};
        if (::stat(native.constData(), &status) != 0) {
            return FolderFailed(errno);
        }
        if (!S_ISDIR(status.st_mode)) {
            return FolderFailed(ENOTDIR);
        }
        return true;
    }

    bool FolderFailed(int error_number) {
        error = QCoreApplication::translate("StreamRecorder",
                                            "Recording stopped: cannot make the folder %1: %2")
                    .arg(folder_, ErrnoText(error_number));
        return false;
    }

    void Decide(QByteArrayView stream_start) {
        if (stream_start.trimmed().startsWith("#EXTM3U")) {
            // The source read an HLS playlist; the audio comes in pieces fetched apart.
            error = QCoreApplication::translate(
                "StreamRecorder",
                "Recording stopped: this station sends its stream in pieces (HLS), which "
                "cannot be recorded");
            return;
        }
        container_ = SniffContainer(setup_.content_type, stream_start);
        const QByteArrayView first_page =
            setup_.ogg_headers.isEmpty() ? stream_start : QByteArrayView(setup_.ogg_headers);
        extension_ = RecordingExtension(container_, setup_.content_type, first_page);
        scanner_.emplace(container_);
    }

    // A title change at the stream position reached so far: the cut comes at
    // the first frame from there, which may still be the first frame of all.
    void TakeTitle(const QString& title) {
        if (title.isEmpty() || title == (split_at_ >= 0 ? split_title_ : current_title_)) {
            return;
        }
        if (title == current_title_) {
            split_at_ = -1;  // back to the title being written before the cut
            return;
        }
        if (split_at_ < 0) {
            split_at_ = position_ + sniffed_.size();
        }
        split_title_ = title;
        if (container_ == AudioContainer::Unknown && fd_ >= 0) {
            Split(false);
        }
    }

    // Before the first file opens at `position`: a title change up to there
    // names it, and the file then holds its song from the start.
    bool TitleAtStart(qint64 position) {
        if (split_at_ >= 0 && split_at_ <= position) {
            current_title_ = split_title_;
            split_at_ = -1;
            return true;
        }
        return false;
    }

    void TakeAudio(QByteArrayView audio) {
        found_.clear();
        scanner_->Feed(audio, found_);
        pending_.append(audio);
        position_ += audio.size();
        for (const FrameBoundary& boundary : found_) {
            AtBoundary(boundary);
            last_boundary_ = boundary.position;
            previous_began_stream_ = boundary.begins_stream;
            if (!error.isEmpty()) {
                return;
            }
        }
        if (hold_from_ >= 0 &&
            (scanner_->OggChainsSeen() != chains_at_hold_ || pending_.size() > kMaxUnframedBytes)) {
            NextChain();
        }
        if (container_ == AudioContainer::Unknown ||
            (hold_from_ < 0 && pending_.size() > kMaxUnframedBytes)) {
            // Nothing to cut at: everything goes out as it comes.
            if (fd_ < 0) {
                const bool whole = TitleAtStart(position_);
                if (!Open(current_title_, !whole)) {
                    return;
                }
            }
            if (split_at_ >= 0) {
                Split(false);
            }
            WriteUpTo(position_);
        }
    }

    void AtBoundary(const FrameBoundary& boundary) {
        if (fd_ < 0) {
            // Bytes before the first whole frame are no use to a player.
            Drop(boundary.position);
            const bool whole = TitleAtStart(boundary.position) ||
                               (container_ == AudioContainer::Ogg && boundary.begins_stream);
            if (Open(current_title_, !whole) && container_ == AudioContainer::Ogg &&
                !boundary.begins_stream) {
                prefix_ = OggHeaders().toByteArray();
            }
            return;
        }
        if (hold_from_ >= 0) {
            return;
        }
        WriteUpTo(boundary.position);
        if (container_ == AudioContainer::Ogg && boundary.begins_stream &&
            !previous_began_stream_) {
            // A new chain: its comment header names the next title, so what
            // follows waits until its header pages are through.
            hold_from_ = boundary.position;
            chains_at_hold_ = scanner_->OggChainsSeen();
        } else if (split_at_ >= 0 && boundary.position >= split_at_) {
            Split(boundary.begins_stream);
        }
    }

    void NextChain() {
        const QString title = DisplayText(OggChainTitle(scanner_->OggHeaders()));
        hold_from_ = -1;
        if (!title.isEmpty() && title != current_title_) {
            CloseFile();
            if (!Open(title)) {
                return;
            }
            split_at_ = -1;
        }
        WriteUpTo(last_boundary_);
    }

    void Split(bool begins_stream) {
        CloseFile();
        split_at_ = -1;
        if (Open(split_title_) && container_ == AudioContainer::Ogg && !begins_stream) {
            prefix_ = OggHeaders().toByteArray();
        }
    }

    QByteArrayView OggHeaders() const {
        return scanner_->OggHeaders().isEmpty() ? QByteArrayView(setup_.ogg_headers)
                                                : QByteArrayView(scanner_->OggHeaders());
    }

    void Drop(qint64 up_to) {
        pending_.remove(0, up_to - pending_start_);
        pending_start_ = up_to;
    }

    void WriteUpTo(qint64 up_to) {
        if (up_to <= pending_start_) {
            return;
        }
        Write(QByteArrayView(pending_).first(up_to - pending_start_));
        Drop(up_to);
    }

    // partial: the recording came in during this song.
    bool Open(const QString& title, bool partial = false) {
        if (!error.isEmpty()) {
            return false;
        }
        const QDateTime now = QDateTime::currentDateTime();
        for (int copy = 1; copy <= kMaxCopies; ++copy) {
            path_ = folder_ + QLatin1Char('/') +
                    RecordingFileName(now, title, extension_, copy, partial);
            fd_ = ::open(QFile::encodeName(path_).constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd_ >= 0 || errno != EEXIST) {
                break;
            }
        }
        if (fd_ < 0) {
            error = QCoreApplication::translate("StreamRecorder",
                                                "Recording stopped: cannot create the file %1: %2")
                        .arg(path_, ErrnoText(errno));
            return false;
        }
        current_title_ = title;
        file_bytes_ = 0;
        file_size_ = 0;
        if (container_ == AudioContainer::Mp3 || container_ == AudioContainer::Adts) {
            // Written ahead of the first stream bytes, like an Ogg file's headers.
            prefix_ = Id3v2Tag(setup_.station, title);
        }
        {
            std::lock_guard lock(owner_.mutex_);
            owner_.current_file_ = path_;
        }
        if (owner_.reports_.file_started) {
            owner_.reports_.file_started(path_);
        }
        return true;
    }

    // The stream's bytes, behind the prefix a new file still waits for.
    void Write(QByteArrayView bytes) {
        if (!prefix_.isEmpty() && !bytes.isEmpty()) {
            const QByteArray prefix = std::exchange(prefix_, QByteArray());
            WriteRaw(prefix);
            file_bytes_ = 0;
        }
        WriteRaw(bytes);
    }

    // Whole frames, or none of them: a failed write is taken back, so the file
    // still ends where a frame does.
    void WriteRaw(QByteArrayView bytes) {
        const qint64 before = file_size_;
        while (!bytes.isEmpty() && fd_ >= 0 && error.isEmpty()) {
            const ssize_t written = ::write(fd_, bytes.data(), static_cast<size_t>(bytes.size()));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                const int error_number = written < 0 ? errno : ENOSPC;
                if (::ftruncate(fd_, before) == 0) {
                    file_size_ = before;
                }
                error = QCoreApplication::translate(
                            "StreamRecorder", "Recording stopped: cannot write to the file %1: %2")
                            .arg(path_, ErrnoText(error_number));
                return;
            }
            file_size_ += written;
            bytes = bytes.sliced(written);
            file_bytes_ += written;
        }
    }

    void CloseFile() {
        prefix_.clear();
        if (fd_ < 0) {
            return;
        }
        if (::close(std::exchange(fd_, -1)) != 0 && error.isEmpty()) {
            error = QCoreApplication::translate(
                        "StreamRecorder", "Recording stopped: cannot write to the file %1: %2")
                        .arg(path_, ErrnoText(errno));
        }
        if (file_bytes_ == 0 || file_size_ == 0) {
            ::unlink(QFile::encodeName(path_).constData());
        }
    }

    StreamRecorder& owner_;
    RecordingSetup setup_;
    QString folder_;
    QString extension_;
    AudioContainer container_ = AudioContainer::Unknown;
    std::optional<FrameBoundaryScanner> scanner_;
    std::vector<FrameBoundary> found_;
    QByteArray sniffed_;  // the first bytes, until the format is known

    QByteArray pending_;  // bytes from pending_start_ not yet written
    qint64 pending_start_ = 0;
    qint64 position_ = 0;  // bytes fed to the scanner
    qint64 last_boundary_ = 0;
    bool previous_began_stream_ = false;

    QString current_title_;
    QString split_title_;
    qint64 split_at_ = -1;   // where a title changed, until the cut after it
    qint64 hold_from_ = -1;  // an Ogg chain's start, until its header pages are through
    int chains_at_hold_ = 0;

    int fd_ = -1;
    QString path_;
    QByteArray prefix_;      // an ID3 tag, or Ogg headers for a file that starts inside a chain
    qint64 file_bytes_ = 0;  // of the stream, not counting a prefix
    qint64 file_size_ = 0;
};

StreamRecorder::StreamRecorder(RecordingSetup setup, RecorderReports reports)
    : reports_(std::move(reports)) {
    thread_ = std::thread([this, setup = std::move(setup)]() mutable {
        Writer writer(*this, std::move(setup));
        bool ok = writer.Begin();
        while (ok) {
            std::deque<Item> batch;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty() || finishing_ || failed_; });
                if (failed_ || (queue_.empty() && finishing_)) {
                    break;
                }
                batch.swap(queue_);
            }
            qsizetype bytes = 0;
            for (const Item& item : batch) {
                bytes += item.audio.size();
                ok = writer.Take(item);
                if (!ok) {
                    break;
                }
            }
            std::lock_guard lock(mutex_);
            queued_bytes_ -= bytes;
        }
        writer.End();
        if (!writer.error.isEmpty()) {
            Fail(writer.error);
        }
    });
}

StreamRecorder::~StreamRecorder() {
    Finish();
}

void StreamRecorder::Append(QByteArrayView audio) {
    QString overflow;
    {
        std::lock_guard lock(mutex_);
        if (finishing_ || failed_ || audio.isEmpty()) {
            return;
        }
        if (queued_bytes_ + audio.size() > kMaxQueuedBytes) {
            overflow = QCoreApplication::translate(
                           "StreamRecorder",
                           "Recording stopped: the disk could not keep up with the stream while "
                           "writing %1")
                           .arg(current_file_);
        } else {
            const bool was_empty = queue_.empty();
            queue_.push_back(Item{audio.toByteArray(), std::nullopt});
            queued_bytes_ += audio.size();
            if (was_empty) {
                wake_.notify_one();
            }
            return;
        }
    }
    Fail(overflow);
}

void StreamRecorder::TitleChanged(const QString& title) {
    std::lock_guard lock(mutex_);
    if (finishing_ || failed_) {
        return;
    }
    queue_.push_back(Item{QByteArray(), title});
    wake_.notify_one();
}

void StreamRecorder::Fail(const QString& error) {
    {
        std::lock_guard lock(mutex_);
        if (failed_) {
            return;
        }
        failed_ = true;
        error_ = error;
    }
    wake_.notify_one();
    if (reports_.failed) {
        reports_.failed(error);
    }
}

QString StreamRecorder::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void StreamRecorder::Finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace kavro
