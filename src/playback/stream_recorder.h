// Keeps a stream's own audio bytes in files, a new file at each title change, cut
// where a frame (MP3, ADTS AAC) or a page (Ogg) begins. The streaming thread only
// queues bytes; a writer thread of the recorder's own makes the folders, names
// and writes the files, so a slow or full disk never holds up the sound.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <QByteArray>
#include <QString>

namespace kavro {

struct RecordingSetup {
    QString folder;   // the station's folder is made inside it
    QString station;  // names the station's folder
    QString title;    // playing when the recording starts; may be empty
    QByteArray content_type;
    // The stream's first bytes (up to a few KiB), to tell its format.
    QByteArray stream_start;
    // Ogg: the pages that open the current chain, for a start inside it.
    QByteArray ogg_headers;
};

// Called on the writer or the streaming thread; the receiver posts them on.
struct RecorderReports {
    std::function<void(const QString& file)> file_started;
    // The recording ended by itself; the text says why, naming the file or folder.
    std::function<void(const QString& error)> failed;
};

class StreamRecorder {
public:
    // Bytes the writer may fall behind by before the recording gives up.
    static constexpr qsizetype kMaxQueuedBytes = 4 * 1024 * 1024;

    StreamRecorder(RecordingSetup setup, RecorderReports reports);
    // Finish().
    ~StreamRecorder();

    StreamRecorder(const StreamRecorder&) = delete;
    StreamRecorder& operator=(const StreamRecorder&) = delete;

    // On the streaming thread: the next audio bytes, and a title change at the
    // stream position reached so far.
    void Append(QByteArrayView audio);
    void TitleChanged(const QString& title);

    // Writes what is queued, closes the last file (removed if it got no bytes)
    // and ends the writer thread.
    void Finish();
    // Why the recording ended by itself; empty while it has not. Read after Finish().
    QString Error() const;

private:
    struct Item {
        QByteArray audio;
        std::optional<QString> title;
    };
    class Writer;

    void Fail(const QString& error);

    RecorderReports reports_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> queue_;
    qsizetype queued_bytes_ = 0;
    bool finishing_ = false;
    bool failed_ = false;
    QString error_;
    QString current_file_;  // for the message when the writer falls behind
    std::thread thread_;
};

}  // namespace kavro
