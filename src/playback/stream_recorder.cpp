/*
 * Runs a recording on a writer thread of its own. Append and TitleChanged push items onto queue_
 * under mutex_, and RunWriter takes the whole queue at once and feeds it to a RecordingCutter over
 * RecordingFiles. Fail keeps the first error from either thread and stops both sides. Finish lets
 * the writer drain what is queued and then joins it.
 */
#include "playback/stream_recorder.h"

#include <QCoreApplication>

#include "playback/recording_files.h"

namespace kavro {

StreamRecorder::StreamRecorder(RecordingSetup setup, RecorderReports reports)
    : reports_(std::move(reports)) {
    thread_ = std::thread(&StreamRecorder::RunWriter, this, std::move(setup));
}

// The writer thread: everything that touches the disk.
void StreamRecorder::RunWriter(RecordingSetup setup) {
    // This callback runs on the writer thread inside the cutter and takes mutex_, so the cutter is
    // only ever called with the lock released.
    RecordingFiles files(setup.folder, setup.station, [this](const QString& file) {
        {
            std::lock_guard lock(mutex_);
            current_file_ = file;
        }
        if (reports_.file_started) {
            reports_.file_started(file);
        }
    });
    QString error = files.MakeFolder();
    RecordingCutter cutter(std::move(setup), files);
    // Begin is skipped when the folder could not be made. In that case error holds the folder
    // message and End is not called.
    bool ok = error.isEmpty() && cutter.Begin();
    while (ok) {
        std::deque<Item> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty() || finishing_ || failed_; });
            // A failure stops at once and drops what is queued. Finishing waits until the queue is
            // empty, so bytes queued before Finish are still written.
            if (failed_ || (queue_.empty() && finishing_)) {
                break;
            }
            // The swap takes every queued item in one step, so the streaming thread can keep
            // queuing while this batch is written.
            batch.swap(queue_);
        }
        qsizetype bytes = 0;
        for (const Item& item : batch) {
            bytes += item.audio.size();
            ok = item.title ? cutter.TitleChanged(*item.title) : cutter.Append(item.audio);
            if (!ok) {
                break;
            }
        }
        std::lock_guard lock(mutex_);
        // The count drops only after the batch is written, so the limit covers bytes being written
        // as well as those still waiting.
        queued_bytes_ -= bytes;
    }
    if (error.isEmpty()) {
        cutter.End();
        error = cutter.Error();
    }
    if (!error.isEmpty()) {
        Fail(error);
    }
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
        // For example, with 3.5 MiB still waiting, a 1 MiB chunk goes over kMaxQueuedBytes and
        // ends the whole recording.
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
            // The writer only sleeps on an empty queue, so a push onto a non-empty queue needs no
            // wake.
            if (was_empty) {
                wake_.notify_one();
            }
            return;
        }
    }
    // Fail takes mutex_ itself, so it is called only after the lock above is released.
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
    // reports_.failed runs without the lock, on whichever thread failed.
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
    // The joinable check makes a second call harmless, such as the destructor after an explicit
    // Finish.
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace kavro
