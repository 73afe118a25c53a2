// The rules that cut a recorded stream into files: a new file at each title
// change, cut where a frame (MP3, ADTS AAC) or a page (Ogg) begins, each file
// opening with what a player needs (an ID3 tag, or an Ogg chain's headers) and
// holding whole frames only.
// Pure: the files themselves are a RecordingSink's; no thread of its own.
#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "core/audio_frames.h"
#include "core/recording_sink.h"

namespace kavro {

// What is known of the stream when a recording starts.
struct StreamStart {
    QString station;  // tags the files, and names the station's folder on disk
    QString title;    // playing when the recording starts; may be empty
    QByteArray content_type;
    // The stream's first bytes (up to a few KiB), to tell its format.
    QByteArray stream_start;
    // Ogg: the pages that open the current chain, for a start inside it.
    QByteArray ogg_headers;
};

class RecordingCutter {
public:
    // Bytes in which no frame was found: the stream is not framed as its type
    // says (free-format MP3, junk), and is written as it comes.
    static constexpr qsizetype kMaxUnframedBytes = 256 * 1024;
    // Whole frames an MP3 or ADTS file must hold to be kept.
    static constexpr int kFirstFrames = 2;

    RecordingCutter(StreamStart start, RecordingSink& sink);

    // Each returns false once the recording has stopped; Error() says why.
    bool Begin();
    // The next audio bytes, and a title change at the stream position reached so far.
    bool Append(QByteArrayView audio);
    bool TitleChanged(const QString& title);
    // Every frame that arrived whole goes into the last file, which is closed.
    void End();

    // Why the recording stopped; empty while it goes on.
    const QString& Error() const { return error_; }

private:
    void Decide(QByteArrayView stream_start);
    bool TitleAtStart(qint64 position);
    void TakeAudio(QByteArrayView audio);
    void AtBoundary(const FrameBoundary& boundary);
    bool HoldsFirstFrames() const;
    void NextChain();
    void Split(bool begins_stream);
    QByteArrayView OggHeaders() const;
    void Drop(qint64 up_to);
    void WriteUpTo(qint64 up_to);
    bool Open(const QString& title, bool partial = false);
    void Write(QByteArrayView bytes);
    void CloseFile();
    void Keep(const QString& error);

    StreamStart start_;
    RecordingSink& sink_;
    QString error_;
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

    bool open_ = false;          // a file is open in the sink
    bool file_written_ = false;  // the open file has had bytes
    int held_frames_ = 0;        // whole frames waiting for the open file's first write
    QByteArray prefix_;          // an ID3 tag, or Ogg headers for a file that starts inside a chain
};

}  // namespace kavro
