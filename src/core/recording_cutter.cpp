#include "core/recording_cutter.h"

#include <utility>

#include <QCoreApplication>

#include "core/id3_tag.h"
#include "core/recording_names.h"
#include "core/text_codec.h"

namespace kavro {

namespace {

// Enough of a stream to tell MP3 from AAC by two frames in a row.
constexpr qsizetype kSniffBytes = 8 * 1024;

bool IsHlsPlaylist(QByteArrayView stream_start) {
    return stream_start.trimmed().startsWith("#EXTM3U");
}

}  // namespace

RecordingCutter::RecordingCutter(StreamStart start, RecordingSink& sink)
    : start_(std::move(start)), sink_(sink), current_title_(start_.title) {}

bool RecordingCutter::Begin() {
    if (start_.stream_start.size() >= kSniffBytes || IsHlsPlaylist(start_.stream_start)) {
        Decide(start_.stream_start);
    }
    return error_.isEmpty();
}

bool RecordingCutter::Append(QByteArrayView audio) {
    if (!error_.isEmpty()) {
        return false;
    }
    if (!scanner_) {
        sniffed_.append(audio);
        if (sniffed_.size() >= kSniffBytes) {
            Decide(sniffed_);
            if (scanner_) {
                TakeAudio(std::exchange(sniffed_, QByteArray()));
            }
        }
    } else {
        TakeAudio(audio);
    }
    return error_.isEmpty();
}

// A title change at the stream position reached so far: the cut comes at the
// first frame from there, which may still be the first frame of all.
bool RecordingCutter::TitleChanged(const QString& title) {
    if (!error_.isEmpty()) {
        return false;
    }
    if (title.isEmpty() || title == (split_at_ >= 0 ? split_title_ : current_title_)) {
        return true;
    }
    if (title == current_title_) {
        split_at_ = -1;  // back to the title being written before the cut
        return true;
    }
    if (split_at_ < 0) {
        split_at_ = position_ + sniffed_.size();
    }
    split_title_ = title;
    if (container_ == AudioContainer::Unknown && open_) {
        Split(false);
    }
    return error_.isEmpty();
}

// A frame the end cut off is left out, so the file ends where a frame does.
void RecordingCutter::End() {
    if (!scanner_ && !sniffed_.isEmpty() && error_.isEmpty()) {
        Decide(sniffed_);
        if (scanner_) {
            TakeAudio(std::exchange(sniffed_, QByteArray()));
        }
    }
    if (hold_from_ >= 0 && error_.isEmpty()) {
        WriteUpTo(last_boundary_);
        hold_from_ = -1;
    }
    // Frames that arrived whole, though the header after them did not.
    if (open_ && error_.isEmpty() && pending_start_ <= last_boundary_) {
        qint64 end = last_boundary_;
        for (;;) {
            const QByteArrayView rest = QByteArrayView(pending_).sliced(end - pending_start_);
            const int length = FrameLength(container_, rest);
            if (length <= 0 || length > rest.size()) {
                break;
            }
            end += length;
            held_frames_ += file_written_ ? 0 : 1;
        }
        if (!HoldsFirstFrames()) {
            WriteUpTo(end);
        }
    }
    CloseFile();
}

void RecordingCutter::Decide(QByteArrayView stream_start) {
    if (IsHlsPlaylist(stream_start)) {
        // The source read an HLS playlist; the audio comes in pieces fetched apart.
        Keep(QCoreApplication::translate(
            "StreamRecorder",
            "Recording stopped: this station sends its stream in pieces (HLS), which "
            "cannot be recorded"));
        return;
    }
    container_ = SniffContainer(start_.content_type, stream_start);
    const QByteArrayView first_page =
        start_.ogg_headers.isEmpty() ? stream_start : QByteArrayView(start_.ogg_headers);
    extension_ = RecordingExtension(container_, start_.content_type, first_page);
    scanner_.emplace(container_);
}

// Before the first file opens at `position`: a title change up to there names
// it, and the file then holds its song from the start.
bool RecordingCutter::TitleAtStart(qint64 position) {
    if (split_at_ >= 0 && split_at_ <= position) {
        current_title_ = split_title_;
        split_at_ = -1;
        return true;
    }
    return false;
}

void RecordingCutter::TakeAudio(QByteArrayView audio) {
    found_.clear();
    scanner_->Feed(audio, found_);
    pending_.append(audio);
    position_ += audio.size();
    for (const FrameBoundary& boundary : found_) {
        AtBoundary(boundary);
        last_boundary_ = boundary.position;
        previous_began_stream_ = boundary.begins_stream;
        if (!error_.isEmpty()) {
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
        if (!open_) {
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

void RecordingCutter::AtBoundary(const FrameBoundary& boundary) {
    if (!open_) {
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
    held_frames_ += file_written_ ? 0 : 1;
    if (!HoldsFirstFrames()) {
        WriteUpTo(boundary.position);
    }
    if (container_ == AudioContainer::Ogg && boundary.begins_stream && !previous_began_stream_) {
        // A new chain: its comment header names the next title, so what
        // follows waits until its header pages are through.
        hold_from_ = boundary.position;
        chains_at_hold_ = scanner_->OggChainsSeen();
    } else if (split_at_ >= 0 && boundary.position >= split_at_) {
        // A frame still held goes with its file, not into the next song's.
        Drop(boundary.position);
        Split(boundary.begins_stream);
    }
}

// MP3 and ADTS: a reader finds its way into the stream by a frame and the header
// of the one after it, so a file holding a single frame cannot be read. Its first
// bytes go out once two frames are whole; with fewer the file gets nothing and
// is not kept.
bool RecordingCutter::HoldsFirstFrames() const {
    return open_ && !file_written_ && held_frames_ < kFirstFrames &&
           (container_ == AudioContainer::Mp3 || container_ == AudioContainer::Adts);
}

void RecordingCutter::NextChain() {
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

void RecordingCutter::Split(bool begins_stream) {
    CloseFile();
    split_at_ = -1;
    if (Open(split_title_) && container_ == AudioContainer::Ogg && !begins_stream) {
        prefix_ = OggHeaders().toByteArray();
    }
}

QByteArrayView RecordingCutter::OggHeaders() const {
    return scanner_->OggHeaders().isEmpty() ? QByteArrayView(start_.ogg_headers)
                                            : QByteArrayView(scanner_->OggHeaders());
}

void RecordingCutter::Drop(qint64 up_to) {
    pending_.remove(0, up_to - pending_start_);
    pending_start_ = up_to;
}

void RecordingCutter::WriteUpTo(qint64 up_to) {
    if (up_to <= pending_start_) {
        return;
    }
    Write(QByteArrayView(pending_).first(up_to - pending_start_));
    Drop(up_to);
}

// partial: the recording came in during this song.
bool RecordingCutter::Open(const QString& title, bool partial) {
    if (!error_.isEmpty()) {
        return false;
    }
    Keep(sink_.Open(title, extension_, partial));
    if (!error_.isEmpty()) {
        return false;
    }
    open_ = true;
    file_written_ = false;
    held_frames_ = 0;
    current_title_ = title;
    if (container_ == AudioContainer::Mp3 || container_ == AudioContainer::Adts) {
        // Written ahead of the first stream bytes, like an Ogg file's headers.
        prefix_ = Id3v2Tag(start_.station, title);
    }
    return true;
}

// The stream's bytes, behind the prefix a new file still waits for. The two go
// out as one write, so a file never holds a prefix without the stream.
void RecordingCutter::Write(QByteArrayView bytes) {
    if (!open_ || !error_.isEmpty() || bytes.isEmpty()) {
        return;
    }
    if (prefix_.isEmpty()) {
        Keep(sink_.Write(bytes));
    } else {
        QByteArray first = std::exchange(prefix_, QByteArray());
        first.append(bytes);
        Keep(sink_.Write(first));
    }
    file_written_ = true;
}

void RecordingCutter::CloseFile() {
    prefix_.clear();
    if (!open_) {
        return;
    }
    open_ = false;
    Keep(sink_.Close());
}

// The first failure is the one the user is told of.
void RecordingCutter::Keep(const QString& error) {
    if (error_.isEmpty()) {
        error_ = error;
    }
}

}  // namespace kavro
