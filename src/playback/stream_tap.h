// The stream's own bytes as the source hands them over, kept ready for a
// recording from the first byte of each pipeline run: ICY metadata taken out,
// the current title, the first bytes (to tell the format) and an Ogg chain's
// header pages. Fed on the source's streaming thread; recordings are started
// and ended from the UI thread.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QString>

#include "core/audio_frames.h"
#include "core/icy_metadata.h"
#include "playback/stream_recorder.h"

namespace kavro {

class StreamTap {
public:
    // A new run: nothing of the last stream is kept, no recording attached.
    void Reset();

    // On the streaming thread, before the first byte.
    void SetContentType(const QByteArray& content_type);
    void SetIcyInterval(qint64 interval);
    // On the streaming thread: bytes as the server sent them.
    void Take(QByteArrayView bytes);

    // Starts a recording of what follows; the caller ends it with
    // StopRecording() and then the recorder's Finish().
    std::shared_ptr<StreamRecorder> StartRecording(const QString& folder, const QString& station,
                                                   RecorderReports reports);
    void StopRecording();

    // The last title the ICY metadata named, decoded as GStreamer decodes tag
    // text; empty before the first. The player shows this reading of the
    // metadata, the one recordings are named by, rather than GStreamer's own.
    QString DecodedTitle();

private:
    void TakeAudio(QByteArrayView audio);
    void TakeMetadata(const QByteArray& block);

    std::mutex mutex_;
    QByteArray content_type_;
    qint64 icy_interval_ = 0;
    bool started_ = false;  // the first byte has passed
    IcyMetadataStripper stripper_;
    QByteArray stream_start_;
    std::unique_ptr<FrameBoundaryScanner> ogg_pages_;  // only for Ogg streams
    std::vector<FrameBoundary> found_;
    QByteArray title_bytes_;
    // The audio since the current title began, while it is short enough for a
    // recording to start from there.
    QByteArray song_start_;
    bool song_start_kept_ = false;
    QString decoded_title_;
    QString title_;  // as shown: IcyText of decoded_title_
    std::shared_ptr<StreamRecorder> recorder_;
};

}  // namespace kavro
