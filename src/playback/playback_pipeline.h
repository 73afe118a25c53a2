// The GStreamer side of the media player: playbin with its output bin, the probes
// and callbacks on GStreamer's streaming threads, and the bus. Owned and driven by
// the player on the UI thread; whatever GStreamer's threads report reaches the
// player's callbacks there, and only while the run that reported it is current.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <gio/gio.h>

#include <QByteArray>
#include <QString>

#include <gst/gst.h>

#include "core/stream_failure.h"
#include "playback/gst_handles.h"
#include "playback/stream_tap.h"

class QObject;

namespace kavro {

// An error the running pipeline posted, read when it reaches the UI thread.
using PipelineError = StreamError;

// Tags as GStreamer found them; each is empty when the tag list lacked it.
struct StreamTags {
    std::optional<QString> organization;
    std::optional<QString> title;
    std::optional<QString> artist;
};

// What the pipeline reports, each on the UI thread.
struct PipelineEvents {
    std::function<void()> prerolled;
    std::function<void()> playing;
    std::function<void(const PipelineError&)> error;
    std::function<void()> end_of_stream;
    std::function<void(const StreamTags&)> tags;
    std::function<void()> clock_lost;
    std::function<void(const QString&)> missing_plugin;
    // The server closed the connection (the source's own end of stream).
    std::function<void()> source_ended;
    // The queue in front of the output emptied.
    std::function<void()> ran_dry;
    // The icy-name header, as the server sent it.
    std::function<void(const QByteArray&)> station_name;
};

class PlaybackPipeline {
public:
    // Posts to the UI thread through context, which must outlive the pipeline.
    // make_audio_sink as in MediaPlayerOptions. Throws Error naming the element
    // and the Debian package when an element is missing.
    PlaybackPipeline(QObject* context, const std::function<GstElement*()>& make_audio_sink,
                     PipelineEvents events, const QString& certificate_authorities = {});
    ~PlaybackPipeline();

    PlaybackPipeline(const PlaybackPipeline&) = delete;
    PlaybackPipeline& operator=(const PlaybackPipeline&) = delete;

    // Sets the address and starts prerolling; false when GStreamer refuses at
    // once, and TakeSyncError() then says why. adaptive: an HLS playlist.
    bool Open(const QByteArray& uri, bool trust_content_type, bool adaptive = false);
    QString TakeSyncError();
    void Pause();
    void Play();
    // Stops the running pipeline; what it posted from now on is stale.
    void Stop();

    // Counts pipeline runs; a step scheduled for one run checks it is still current.
    quint64 Generation() const { return generation_.load(); }
    std::chrono::nanoseconds QueuedTime() const;
    guint QueuedBuffers() const;
    void SetVolume(double gain) const;

    // When the output last received audio in this run (MonotonicUs), 0 before.
    qint64 LastAudioUs() const { return last_audio_us_.load(); }
    // The source knows its length: a file, not a station.
    bool SourceHasLength() const { return source_has_length_.load(); }
    // The desktop's output found no sound server or device and stood in a
    // sink that discards the sound; known once the pipeline has prerolled.
    bool OutputDiscardsSound() const;
    // Whether the prerolled stream holds an audio stream at all.
    bool HasAudio() const;

    static qint64 MonotonicUs();

    // The source's bytes of the current run, where recordings are taken from.
    StreamTap& Tap() { return tap_; }

private:
    gst::ElementPtr MakeSinkBin(const std::function<GstElement*()>& make_audio_sink);
    gst::ElementPtr MakePlaybin(const char* factory);
    void DropPlaybin();
    bool UseEngine(bool adaptive);
    template <typename Step>
    void Post(quint64 for_generation, Step step);
    bool WantsMessage(GstMessage* message) const;
    void Handle(GstMessage* message);
    PipelineError Describe(GstMessage* message) const;
    void NoteSyncError(GstMessage* message);
    void FirstSourceBuffer(GstPad* pad);
    void NameFormat(GstPad* pad, GstEvent* headers_event);

    static GstBusSyncReply OnSyncMessage(GstBus* bus, GstMessage* message, gpointer data);
    static void OnSourceSetup(GstElement* playbin, GstElement* source, gpointer data);
    static GstPadProbeReturn OnSourceData(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn OnAudioIn(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static void OnUnderrun(GstElement* queue, gpointer data);
    static GstPadProbeReturn OnQueryIntoMargin(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static void OnElementAdded(GstBin* playbin, GstBin* bin, GstElement* element, gpointer data);
    static void OnIcyPadAdded(GstElement* icydemux, GstPad* pad, gpointer data);
    static GstPadProbeReturn OnIcyTags(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static gboolean OnAutoplugContinue(GstElement* decodebin, GstPad* pad, GstCaps* caps,
                                       gpointer data);

    QObject* context_;
    PipelineEvents events_;
    // Joins on every way out, a constructor that throws included.
    std::jthread warm_up_;

    gst::ElementPtr playbin_;
    bool adaptive_ = false;   // playbin_ is playbin3, for HLS
    gst::ElementPtr output_;  // the sink bin, handed to whichever playbin runs
    gst::ElementPtr jitter_;
    gst::ElementPtr gain_;
    GstElement* desktop_output_ = nullptr;  // autoaudiosink, owned by the sink bin; or none
    std::atomic<quint64> generation_{0};

    // Written on streaming threads for the current pipeline run.
    std::atomic<GstElement*> source_{nullptr};  // owned by playbin; set while opening
    std::atomic<gsize> source_bytes_{0};
    std::atomic<qint64> last_audio_us_{0};
    std::atomic<bool> trust_content_type_{true};
    std::atomic<bool> forced_caps_{false};
    std::atomic<bool> source_has_length_{false};
    // Certificate authorities other than the system's; none for the system's.
    std::unique_ptr<GTlsDatabase, gst::GObjectUnref> certificate_authorities_;
    std::mutex sync_error_mutex_;
    QString sync_error_;
    StreamTap tap_;
};

}  // namespace kavro
