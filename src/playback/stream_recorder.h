// Keeps a stream's own audio bytes in files, cut by a RecordingCutter. The
// streaming thread only queues bytes; a writer thread of the recorder's own runs
// the cutter and its files, so a slow or full disk never holds up the sound.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <QByteArray>
#include <QString>

#include "core/recording_cutter.h"

namespace kavro {

struct RecordingSetup : StreamStart {
    QString folder;  // the station's folder is made inside it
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

    void RunWriter(RecordingSetup setup);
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
