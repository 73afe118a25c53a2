#include "playback/media_player.h"

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include <gst/gst.h>

#include "platform/error.h"
#include "playback/gst_handles.h"
#include "playback/icy_text.h"
#include "playback/playlist.h"
#include "playback/playlist_fetcher.h"
#include "playback/reconnect_schedule.h"
#include "playback/volume_curve.h"
#include "stations/text_codec.h"

namespace kavro {

namespace {

using namespace std::chrono_literals;

constexpr int kInitialVolume = 50;
// Sound starts once this much decoded audio waits behind the first sample: a
// server that sends a burst on connect is past it at once, a paced one a moment
// later. Every time the sound runs dry the margin doubles, up to the maximum.
constexpr auto kFirstHeadroom = 150ms;
constexpr auto kMaxHeadroom = 1500ms;
// Room for decoded audio in front of the output; more than the largest margin,
// so filling to the margin never blocks.
constexpr auto kAudioQueueLimit = 3s;
constexpr auto kFillPoll = 10ms;
constexpr auto kDryGrace = 50ms;
constexpr auto kWatchdogPeriod = 250ms;
// Playing this long counts as a recovery: the next loss starts the back-off over.
constexpr auto kStablePlay = 10s;
constexpr int kMaxPlaylistDepth = 3;

// Plugins every station needs (HTTP, type finding, parsers, the decoders of MP3
// and AAC, ICY), loaded off the UI thread at start so the first station does not
// wait for them. Rarer formats load when first met.
constexpr std::array kWarmPlugins{
    "coreelements", "playback",   "soup",       "typefindfunctions", "audioparsers",
    "icydemux",     "mpg123",     "faad",       "audioconvert",      "audioresample",
    "volume",       "autodetect", "pulseaudio",
};

// MP3 and AAC, nearly every station, decoded by the small libraries made for
// them rather than by FFmpeg's, whose plugin maps some 25 MB of libraries it
// links (filters, video codecs, speech synthesis). FFmpeg still decodes the rest.
constexpr std::array kPreferredDecoders{"mpg123audiodec", "faad"};

void EnsureGstInitialised() {
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
    static const bool ranked = [] {
        for (const char* name : kPreferredDecoders) {
            if (GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), name)) {
                gst_plugin_feature_set_rank(feature, GST_RANK_PRIMARY + 1);
                gst_object_unref(feature);
            }
        }
        return true;
    }();
    Q_UNUSED(ranked)
}

QString FromUtf8(const gchar* text) {
    return QString::fromUtf8(text != nullptr ? text : "");
}

qint64 NowUs() {
    return g_get_monotonic_time();
}

qint64 Us(std::chrono::milliseconds ms) {
    return static_cast<qint64>(ms.count()) * 1000;
}

// Caps for the audio formats radio servers name in their Content-Type, so the
// stream is not held back while GStreamer guesses its type from 2 KB of data.
const char* CapsForContentType(QByteArray type) {
    type = type.trimmed().toLower();
    const qsizetype semicolon = type.indexOf(';');
    if (semicolon >= 0) {
        type = type.left(semicolon).trimmed();
    }
    if (type == "audio/mpeg" || type == "audio/mp3" || type == "audio/mpeg3" ||
        type == "audio/x-mpeg" || type == "audio/x-mp3") {
        return "audio/mpeg, mpegversion=(int)1";
    }
    if (type == "audio/aac" || type == "audio/aacp" || type == "audio/x-aac") {
        return "audio/mpeg, mpegversion=(int)4";
    }
    if (type == "application/ogg" || type == "audio/ogg") {
        return "application/ogg";
    }
    return nullptr;
}

enum class Phase {
    Idle,      // nothing open and nothing planned
    Fetching,  // reading a possible playlist
    Opening,   // pipeline connecting and prerolling
    Filling,   // prerolled, waiting for the start margin
    Playing,
    Rebuffering,  // ran dry while playing; paused until the margin is back
    Waiting,      // lost the stream; the next attempt is scheduled
};

struct Failure {
    Failure() = default;
    explicit Failure(QString description, bool is_permanent = false)
        : text(std::move(description)), permanent(is_permanent) {}

    QString text;
    bool permanent = false;       // a 4xx answer, no decoder, an address refused
    bool maybe_playlist = false;  // GStreamer could not make sense of the content
    bool forced_caps = false;     // the attempt trusted the Content-Type
};

struct Candidate {
    Candidate(QUrl address, int nesting) : url(std::move(address)), depth(nesting) {}

    QUrl url;
    int depth = 0;
    bool fetched = false;  // its content has been looked at
    bool trust_content_type = true;
    std::optional<Failure> gst_failure;  // why GStreamer refused it before the fetch
};

}  // namespace

struct MediaPlayer::Impl {
    Impl(MediaPlayer* owner, MediaPlayerOptions opts)
        : q(owner),
          options(std::move(opts)),
          fetcher(new PlaylistFetcher(owner)),
          fill_timer(new QTimer(owner)),
          watchdog(new QTimer(owner)),
          retry_timer(new QTimer(owner)) {
        fill_timer->setTimerType(Qt::PreciseTimer);
        fill_timer->setInterval(kFillPoll);
        QObject::connect(fill_timer, &QTimer::timeout, q, [this] { CheckFill(); });
        watchdog->setInterval(kWatchdogPeriod);
        QObject::connect(watchdog, &QTimer::timeout, q, [this] { Watch(); });
        retry_timer->setSingleShot(true);
        QObject::connect(retry_timer, &QTimer::timeout, q, [this] { StartRound(); });
    }

    ~Impl() {
        fetcher->Cancel();
        if (playbin) {
            gst::BusPtr bus(gst_element_get_bus(playbin.get()));
            gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
            gst_element_set_state(playbin.get(), GST_STATE_NULL);
            g_signal_handlers_disconnect_by_data(playbin.get(), this);
        }
        if (jitter) {
            g_signal_handlers_disconnect_by_data(jitter.get(), this);
        }
        if (warm_up.joinable()) {
            warm_up.join();
        }
    }

    // ---- building the pipeline -------------------------------------------

    void Create() {
        EnsureGstInitialised();
        warm_up = std::thread([] {
            for (const char* name : kWarmPlugins) {
                if (GstPlugin* plugin = gst_plugin_load_by_name(name)) {
                    gst_object_unref(plugin);
                }
            }
        });
        playbin = gst::Adopt(gst_element_factory_make("playbin", nullptr));
        if (!playbin) {
            throw Error(QStringLiteral("GStreamer's playbin element is missing"));
        }
        gst_util_set_object_arg(G_OBJECT(playbin.get()), "flags", "audio");
        g_object_set(playbin.get(), "audio-sink", MakeSinkBin(), nullptr);
        g_signal_connect(playbin.get(), "source-setup", G_CALLBACK(&Impl::OnSourceSetup), this);
        ApplyVolume();
        gst::BusPtr bus(gst_element_get_bus(playbin.get()));
        gst_bus_set_sync_handler(bus.get(), &Impl::OnSyncMessage, this, nullptr);
    }

    // queue ! volume ! output. The queue holds the start margin; the volume sits
    // after it so a change is heard at once, not after the queued audio.
    GstElement* MakeSinkBin() {
        GstElement* bin = gst_bin_new("kavro-output");
        jitter = gst::ElementPtr(
            GST_ELEMENT(gst_object_ref(gst_element_factory_make("queue", "margin"))));
        gain = gst::ElementPtr(
            GST_ELEMENT(gst_object_ref(gst_element_factory_make("volume", "gain"))));
        GstElement* output = options.make_audio_sink
                                 ? options.make_audio_sink()
                                 : gst_element_factory_make("autoaudiosink", nullptr);
        if (!jitter || !gain || output == nullptr) {
            gst_object_unref(gst_object_ref_sink(bin));
            throw Error(
                QStringLiteral("GStreamer's queue, volume or audio output element is missing"));
        }
        g_object_set(jitter.get(), "max-size-buffers", 0U, "max-size-bytes", 0U, "max-size-time",
                     static_cast<guint64>(std::chrono::nanoseconds(kAudioQueueLimit).count()),
                     nullptr);
        // The reference make_audio_sink returns is ours, floating or not.
        const bool floating = g_object_is_floating(output) != FALSE;
        gst_bin_add_many(GST_BIN(bin), jitter.get(), gain.get(), output, nullptr);
        if (!floating) {
            gst_object_unref(output);
        }
        gst_element_link_many(jitter.get(), gain.get(), output, nullptr);
        gst::PadPtr sink_pad(gst_element_get_static_pad(jitter.get(), "sink"));
        gst_element_add_pad(bin, gst_ghost_pad_new("sink", sink_pad.get()));
        gst_pad_add_probe(sink_pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &Impl::OnAudioIn, this,
                          nullptr);
        g_signal_connect(jitter.get(), "underrun", G_CALLBACK(&Impl::OnUnderrun), this);
        return bin;
    }

    // ---- messages from GStreamer's threads -------------------------------

    // Runs a step on the UI thread, unless the pipeline run it belongs to has been
    // torn down by then.
    template <typename Step>
    void Post(quint64 for_generation, Step step) {
        QMetaObject::invokeMethod(
            q,
            [this, for_generation, step = std::move(step)]() mutable {
                if (for_generation == generation.load()) {
                    step();
                }
            },
            Qt::QueuedConnection);
    }

    static GstBusSyncReply OnSyncMessage(GstBus* /*bus*/, GstMessage* message, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const bool from_playbin = GST_MESSAGE_SRC(message) == GST_OBJECT_CAST(self->playbin.get());
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR:
                self->NoteSyncError(message);
                break;
            case GST_MESSAGE_EOS:
            case GST_MESSAGE_TAG:
            case GST_MESSAGE_CLOCK_LOST:
                break;
            case GST_MESSAGE_STATE_CHANGED:
            case GST_MESSAGE_ASYNC_DONE:
                if (!from_playbin) {
                    return GST_BUS_DROP;
                }
                break;
            case GST_MESSAGE_ELEMENT:
                if (!gst_message_has_name(message, "missing-plugin")) {
                    return GST_BUS_DROP;
                }
                break;
            default:
                return GST_BUS_DROP;
        }
        std::shared_ptr<GstMessage> held(gst_message_ref(message), gst_message_unref);
        self->Post(self->generation.load(), [self, held] { self->Handle(held.get()); });
        return GST_BUS_DROP;
    }

    // A failure while the state is being set is also read synchronously, to
    // describe the error the caller gets.
    void NoteSyncError(GstMessage* message) {
        GError* raw = nullptr;
        gst_message_parse_error(message, &raw, nullptr);
        gst::ErrorPtr error(raw);
        std::lock_guard lock(sync_error_mutex);
        sync_error = FromUtf8(error ? error->message : nullptr);
    }

    QString TakeSyncError() {
        std::lock_guard lock(sync_error_mutex);
        return std::exchange(sync_error, QString());
    }

    static void OnSourceSetup(GstElement* /*playbin*/, GstElement* source, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->source = source;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "iradio-mode") != nullptr) {
            g_object_set(source, "iradio-mode", TRUE, nullptr);
        }
        gst::PadPtr pad(gst_element_get_static_pad(source, "src"));
        if (pad) {
            gst_pad_add_probe(pad.get(),
                              static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                           GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                              &Impl::OnSourceData, self, nullptr);
        }
    }

    // On the source's streaming thread: counts what arrives, names the format
    // from the Content-Type, and notices the server closing the stream.
    static GstPadProbeReturn OnSourceData(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            if (self->source_bytes.fetch_add(gst_buffer_get_size(buffer)) == 0) {
                self->FirstSourceBuffer(pad);
            }
            return GST_PAD_PROBE_OK;
        }
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CUSTOM_DOWNSTREAM_STICKY &&
            gst_event_has_name(event, "http-headers")) {
            self->NameFormat(pad, event);
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
            self->Post(self->generation.load(), [self] { self->OnSourceEnded(); });
        }
        return GST_PAD_PROBE_OK;
    }

    void FirstSourceBuffer(GstPad* pad) {
        gint64 length = -1;
        gst::ElementPtr element(gst_pad_get_parent_element(pad));
        if (element && gst_element_query_duration(element.get(), GST_FORMAT_BYTES, &length) &&
            length > 0) {
            source_has_length = true;
        }
    }

    // The HTTP source's answer headers go downstream ahead of the first segment
    // and buffer: caps stored now reach the type finder before any data.
    void NameFormat(GstPad* pad, GstEvent* headers_event) {
        const GstStructure* headers = gst_event_get_structure(headers_event);
        const GValue* value = gst_structure_get_value(headers, "response-headers");
        if (value == nullptr || !GST_VALUE_HOLDS_STRUCTURE(value)) {
            return;
        }
        const GstStructure* response = gst_value_get_structure(value);
        // Demuxers drop the tags the source makes of it, so the station's name
        // is taken here for every format, Ogg included.
        if (const gchar* name = gst_structure_get_string(response, "icy-name")) {
            QByteArray bytes(name);
            Post(generation.load(), [this, bytes] { SetStationName(DisplayText(bytes)); });
        }
        const gchar* type = gst_structure_get_string(response, "Content-Type");
        if (type == nullptr || !trust_content_type.load()) {
            return;
        }
        if (GstEvent* caps_event = gst_pad_get_sticky_event(pad, GST_EVENT_CAPS, 0)) {
            gst_event_unref(caps_event);
            return;  // the source named the format itself (ICY)
        }
        if (const char* caps_text = CapsForContentType(QByteArray(type))) {
            GstCaps* caps = gst_caps_from_string(caps_text);
            GstEvent* event = gst_event_new_caps(caps);
            gst_pad_store_sticky_event(pad, event);
            gst_event_unref(event);
            gst_caps_unref(caps);
            forced_caps = true;
        }
    }

    static GstPadProbeReturn OnAudioIn(GstPad* /*pad*/, GstPadProbeInfo* /*info*/, gpointer data) {
        static_cast<Impl*>(data)->last_audio_us.store(NowUs());
        return GST_PAD_PROBE_OK;
    }

    static void OnUnderrun(GstElement* /*queue*/, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->Post(self->generation.load(), [self] { self->OnRanDry(); });
    }

    // ---- handling on the UI thread ---------------------------------------

    void Handle(GstMessage* message) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ASYNC_DONE:
                if (phase == Phase::Opening) {
                    phase = Phase::Filling;
                    StartFill();
                }
                break;
            case GST_MESSAGE_STATE_CHANGED: {
                GstState old_state = GST_STATE_NULL;
                GstState new_state = GST_STATE_NULL;
                gst_message_parse_state_changed(message, &old_state, &new_state, nullptr);
                if (new_state == GST_STATE_PLAYING) {
                    OnPlaying();
                }
                break;
            }
            case GST_MESSAGE_ERROR:
                OnFailure(Describe(message));
                break;
            case GST_MESSAGE_EOS:
                OnEndOfStream();
                break;
            case GST_MESSAGE_TAG: {
                GstTagList* raw = nullptr;
                gst_message_parse_tag(message, &raw);
                gst::TagListPtr tags(raw);
                TakeTags(tags.get());
                break;
            }
            case GST_MESSAGE_CLOCK_LOST:
                if (phase == Phase::Playing) {
                    gst_element_set_state(playbin.get(), GST_STATE_PAUSED);
                    gst_element_set_state(playbin.get(), GST_STATE_PLAYING);
                }
                break;
            case GST_MESSAGE_ELEMENT: {
                const GstStructure* structure = gst_message_get_structure(message);
                const gchar* name = gst_structure_get_string(structure, "name");
                missing_plugin = FromUtf8(name);
                break;
            }
            default:
                break;
        }
    }

    Failure Describe(GstMessage* message) {
        GError* raw = nullptr;
        gchar* raw_debug = nullptr;
        gst_message_parse_error(message, &raw, &raw_debug);
        gst::ErrorPtr error(raw);
        gst::CharPtr debug(raw_debug);
        const GstStructure* details = nullptr;
        gst_message_parse_error_details(message, &details);
        guint status = 0;
        if (details != nullptr) {
            gst_structure_get_uint(details, "http-status-code", &status);
        }
        const QString where = current_url.toDisplayString();
        const QString text = FromUtf8(error ? error->message : nullptr);
        Failure failure;
        failure.forced_caps = forced_caps.load();
        if (status >= 400) {
            failure.text =
                QStringLiteral("The server answered %1 (%2) for %3").arg(status).arg(text, where);
            failure.permanent = status < 500;
            return failure;
        }
        if (error && error->domain == GST_RESOURCE_ERROR &&
            (error->code == GST_RESOURCE_ERROR_NOT_FOUND ||
             error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED)) {
            failure.text = QStringLiteral("%1: %2").arg(text, where);
            failure.permanent = true;
            return failure;
        }
        const bool no_decoder =
            error &&
            ((error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN) ||
             (error->domain == GST_STREAM_ERROR &&
              (error->code == GST_STREAM_ERROR_CODEC_NOT_FOUND ||
               error->code == GST_STREAM_ERROR_TYPE_NOT_FOUND ||
               error->code == GST_STREAM_ERROR_WRONG_TYPE)));
        if (no_decoder) {
            failure.text = missing_plugin.isEmpty()
                               ? QStringLiteral("Cannot play the format of %1: %2").arg(where, text)
                               : QStringLiteral("Cannot play %1: no %2 is installed")
                                     .arg(where, missing_plugin);
            failure.permanent = true;
            failure.maybe_playlist = true;
            return failure;
        }
        const bool from_source =
            source.load() != nullptr && GST_MESSAGE_SRC(message) == GST_OBJECT_CAST(source.load());
        if (from_source && source_bytes.load() == 0) {
            // GStreamer's HTTP source names no cause for a refused or unreachable
            // server ("Internal data stream error").
            failure.text = QStringLiteral("Could not connect to %1").arg(ServerOf(current_url));
            return failure;
        }
        failure.text = QStringLiteral("%1 (%2)").arg(text, where);
        return failure;
    }

    static QString ServerOf(const QUrl& url) {
        return url.port() >= 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port())
                               : url.host();
    }

    void SetStationName(const QString& name) {
        if (Assign(station_name, name)) {
            Q_EMIT q->NowPlayingChange();
        }
    }

    void TakeTags(const GstTagList* tags) {
        bool changed = false;
        gchar* raw = nullptr;
        if (gst_tag_list_get_string(tags, GST_TAG_ORGANIZATION, &raw)) {
            gst::CharPtr text(raw);
            changed |= Assign(station_name, IcyText(FromUtf8(text.get())));
        }
        if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &raw)) {
            gst::CharPtr text(raw);
            QString title_text = IcyText(FromUtf8(text.get()));
            if (gst_tag_list_get_string(tags, GST_TAG_ARTIST, &raw)) {
                gst::CharPtr artist(raw);
                const QString artist_text = IcyText(FromUtf8(artist.get()));
                if (!artist_text.isEmpty() && !title_text.contains(artist_text)) {
                    title_text = QStringLiteral("%1 - %2").arg(artist_text, title_text);
                }
            }
            changed |= Assign(title, title_text);
        }
        if (changed) {
            Q_EMIT q->NowPlayingChange();
        }
    }

    static bool Assign(QString& field, const QString& value) {
        if (field == value) {
            return false;
        }
        field = value;
        return true;
    }

    // ---- the session ------------------------------------------------------

    // A new address, or play after stop: every plan made before is dropped.
    void Begin() {
        CancelWork();
        want_sound = true;
        ever_played = false;
        attempt = 0;
        headroom = kFirstHeadroom;
        last_error.clear();
        const int this_session = ++session;
        Report(PlayState::Transitioning);
        if (session == this_session) {  // the notified may have stopped or moved on
            StartRound();
        }
    }

    // One pass over the address (and what it lists) until something plays.
    void StartRound() {
        candidates.clear();
        candidates.push_back(Candidate{url, 0});
        round_failures.clear();
        TryNext();
    }

    void TryNext() {
        while (!candidates.empty()) {
            Candidate& candidate = candidates.front();
            if (!candidate.fetched && LooksLikePlaylistAddress(candidate.url)) {
                Fetch();
                return;
            }
            if (Open(candidate)) {
                return;
            }
            candidates.pop_front();
        }
        RoundFailed();
    }

    void Fetch() {
        TearDown();
        phase = Phase::Fetching;
        fetcher->Fetch(candidates.front().url, options.open_limit,
                       [this](FetchResult result) { OnFetched(std::move(result)); });
    }

    void OnFetched(FetchResult result) {
        Candidate& candidate = candidates.front();
        candidate.fetched = true;
        if (result.outcome == FetchResult::Outcome::Failed) {
            Record(Failure{result.error, result.http_status >= 400 && result.http_status < 500});
            candidates.pop_front();
            TryNext();
            return;
        }
        const PlaylistKind kind = result.outcome == FetchResult::Outcome::Body
                                      ? DetectPlaylist(result.body, result.content_type)
                                      : PlaylistKind::None;
        if (kind == PlaylistKind::None || kind == PlaylistKind::Hls) {
            if (candidate.gst_failure) {
                // GStreamer refused it, and it is no playlist either.
                Record(*candidate.gst_failure);
                candidates.pop_front();
            }
            TryNext();
            return;
        }
        const QString where = candidate.url.toDisplayString();
        if (candidate.depth >= kMaxPlaylistDepth) {
            Record(Failure{QStringLiteral("Playlists nest too deep at %1").arg(where), true});
            candidates.pop_front();
            TryNext();
            return;
        }
        const QList<QUrl> entries = PlaylistEntries(kind, result.body, result.final_url);
        const int depth = candidate.depth + 1;
        candidates.pop_front();
        if (entries.isEmpty()) {
            Record(Failure{QStringLiteral("The playlist %1 lists no stream").arg(where), true});
        }
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            candidates.push_front(Candidate{*it, depth});
        }
        TryNext();
    }

    // Starts the pipeline on a candidate; false when GStreamer refuses it at once.
    bool Open(const Candidate& candidate) {
        TearDown();
        phase = Phase::Opening;
        current_url = candidate.url;
        trust_content_type.store(candidate.trust_content_type);
        attempt_started_us = NowUs();
        missing_plugin.clear();
        TakeSyncError();
        const QByteArray uri = candidate.url.toEncoded();
        g_object_set(playbin.get(), "uri", uri.constData(), nullptr);
        if (gst_element_set_state(playbin.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
            QString text = TakeSyncError();
            text = text.isEmpty()
                       ? QStringLiteral("Cannot open %1").arg(candidate.url.toDisplayString())
                       : QStringLiteral("Cannot open %1: %2")
                             .arg(candidate.url.toDisplayString(), text);
            TearDown();
            phase = Phase::Idle;
            Record(Failure{text, true});
            return false;
        }
        watchdog->start();
        return true;
    }

    void Record(Failure failure) { round_failures.push_back(std::move(failure)); }

    // Every candidate of this round failed.
    void RoundFailed() {
        TearDown();
        const bool permanent =
            std::all_of(round_failures.begin(), round_failures.end(),
                        [](const Failure& failure) { return failure.permanent; });
        const QString text =
            round_failures.empty()
                ? QStringLiteral("Nothing to play at %1").arg(url.toDisplayString())
                : round_failures.back().text;
        if (ever_played && !permanent) {
            ScheduleRetry(text);
        } else {
            GiveUp(text);
        }
    }

    // An error from the running pipeline.
    void OnFailure(Failure failure) {
        if (phase == Phase::Playing || phase == Phase::Rebuffering) {
            StreamLost(std::move(failure));
            return;
        }
        if (phase != Phase::Opening && phase != Phase::Filling) {
            return;
        }
        TearDown();
        if (candidates.empty()) {
            RoundFailed();
            return;
        }
        Candidate& candidate = candidates.front();
        if (failure.forced_caps && !failure.permanent) {
            // The server may have named the wrong format: once more, letting
            // GStreamer look at the data itself.
            failure.forced_caps = false;
            if (candidate.trust_content_type) {
                candidate.trust_content_type = false;
                TryNext();
                return;
            }
        }
        if (failure.maybe_playlist && !candidate.fetched) {
            candidate.gst_failure = failure;
            Fetch();
            return;
        }
        Record(std::move(failure));
        candidates.pop_front();
        TryNext();
    }

    void OnEndOfStream() {
        if (phase == Phase::Playing || phase == Phase::Rebuffering) {
            if (source_has_length) {
                // A file, not a station: it has simply been played to its end.
                Finish();
            } else {
                StreamLost(Failure{QStringLiteral("The station ended the stream")});
            }
        } else if (phase == Phase::Opening || phase == Phase::Filling) {
            OnFailure(Failure{QStringLiteral("The stream at %1 ended before it played")
                                  .arg(current_url.toDisplayString())});
        }
    }

    // The server closed the connection. A live stream is reopened at once rather
    // than after the queued audio has played out; a file plays to its end.
    void OnSourceEnded() {
        source_eos = true;
        if (source_has_length) {
            return;
        }
        const Failure closed{QStringLiteral("The server closed the connection")};
        if (phase == Phase::Playing || phase == Phase::Rebuffering) {
            StreamLost(closed);
        } else if (phase == Phase::Opening || phase == Phase::Filling) {
            OnFailure(closed);
        }
    }

    void StreamLost(Failure failure) {
        TearDown();
        if (failure.permanent) {
            GiveUp(failure.text);
        } else {
            ScheduleRetry(failure.text);
        }
    }

    void ScheduleRetry(const QString& reason) {
        TearDown();
        last_error = reason;
        if (playing_since.isValid() &&
            playing_since.elapsed() >= std::chrono::milliseconds(kStablePlay).count()) {
            attempt = 0;
        }
        playing_since.invalidate();
        phase = Phase::Waiting;
        retry_timer->start(ReconnectDelay(attempt++));
        Report(PlayState::Transitioning);
    }

    void GiveUp(const QString& reason) {
        CancelWork();
        want_sound = false;
        last_error = reason;
        Report(PlayState::Ready);
    }

    void Finish() {
        CancelWork();
        want_sound = false;
        Report(PlayState::Stopped);
    }

    // ---- starting the sound -----------------------------------------------

    void StartFill() {
        CheckFill();
        if (phase == Phase::Filling || phase == Phase::Rebuffering) {
            fill_timer->start();
        }
    }

    void CheckFill() {
        guint64 level = 0;
        g_object_get(jitter.get(), "current-level-time", &level, nullptr);
        const auto margin = static_cast<guint64>(std::chrono::nanoseconds(headroom).count());
        if (level >= margin || source_eos) {
            fill_timer->stop();
            gst_element_set_state(playbin.get(), GST_STATE_PLAYING);
        }
    }

    void OnPlaying() {
        if (phase != Phase::Filling && phase != Phase::Rebuffering) {
            return;
        }
        fill_timer->stop();
        phase = Phase::Playing;
        ever_played = true;
        if (!playing_since.isValid()) {
            playing_since.start();
        }
        last_error.clear();
        Report(PlayState::Playing);
    }

    // The queue emptied. Between two links of a chained Ogg stream it does so for
    // a moment while the next decoder starts; only a queue still empty a little
    // later has really run dry.
    void OnRanDry() {
        if (phase != Phase::Playing || source_eos) {
            return;
        }
        const quint64 now_generation = generation.load();
        QTimer::singleShot(kDryGrace, q, [this, now_generation] {
            if (now_generation == generation.load()) {
                Rebuffer();
            }
        });
    }

    void Rebuffer() {
        if (phase != Phase::Playing || source_eos) {
            return;
        }
        guint buffers = 0;
        g_object_get(jitter.get(), "current-level-buffers", &buffers, nullptr);
        if (buffers > 0) {
            return;  // refilled since
        }
        phase = Phase::Rebuffering;
        headroom = std::min(headroom * 2,
                            std::chrono::duration_cast<std::chrono::milliseconds>(kMaxHeadroom));
        gst_element_set_state(playbin.get(), GST_STATE_PAUSED);
        StartFill();
        Report(PlayState::Buffering);
    }

    // Notices an open that never answers and a stream that stops sending.
    void Watch() {
        if (phase != Phase::Opening && phase != Phase::Filling && phase != Phase::Playing &&
            phase != Phase::Rebuffering) {
            return;
        }
        const qint64 now = NowUs();
        const qint64 last_audio = last_audio_us.load();
        if (last_audio == 0) {
            if (now - attempt_started_us > Us(options.open_limit)) {
                OnFailure(Failure{QStringLiteral("No sound from %1 within %2 s")
                                      .arg(current_url.toDisplayString())
                                      .arg(options.open_limit.count() / 1000)});
            }
            return;
        }
        if (now - last_audio > Us(options.stall_limit)) {
            OnFailure(Failure{QStringLiteral("The stream stalled: nothing arrived for %1 s")
                                  .arg(options.stall_limit.count() / 1000.0)});
        }
    }

    // ---- plumbing ---------------------------------------------------------

    // Stops the running pipeline; what it posted from now on is stale.
    void TearDown() {
        fill_timer->stop();
        watchdog->stop();
        gst_element_set_state(playbin.get(), GST_STATE_NULL);
        ++generation;
        source = nullptr;
        source_bytes = 0;
        last_audio_us = 0;
        source_eos = false;
        source_has_length = false;
        forced_caps = false;
        if (phase != Phase::Waiting && phase != Phase::Fetching) {
            phase = Phase::Idle;
        }
    }

    // Whatever runs from here on belongs to a newer start, stop or address.
    void CancelWork() {
        ++session;
        retry_timer->stop();
        fetcher->Cancel();
        candidates.clear();
        phase = Phase::Idle;
        TearDown();
        phase = Phase::Idle;
    }

    void ClearNowPlaying() {
        if (!station_name.isEmpty() || !title.isEmpty()) {
            station_name.clear();
            title.clear();
            Q_EMIT q->NowPlayingChange();
        }
    }

    void Report(PlayState next) {
        if (next == state) {
            return;
        }
        state = next;
        Q_EMIT q->StatusChange();
    }

    void ApplyVolume() const { g_object_set(gain.get(), "volume", VolumeGain(volume), nullptr); }

    MediaPlayer* q;
    MediaPlayerOptions options;
    PlaylistFetcher* fetcher;
    QTimer* fill_timer;
    QTimer* watchdog;
    QTimer* retry_timer;
    std::thread warm_up;

    gst::ElementPtr playbin;
    gst::ElementPtr jitter;
    gst::ElementPtr gain;
    std::atomic<quint64> generation{0};

    // Written on streaming threads for the current pipeline run.
    std::atomic<GstElement*> source{nullptr};  // owned by playbin; set while opening
    std::atomic<gsize> source_bytes{0};
    std::atomic<qint64> last_audio_us{0};
    std::atomic<bool> trust_content_type{true};
    std::atomic<bool> forced_caps{false};
    std::atomic<bool> source_has_length{false};
    std::mutex sync_error_mutex;
    QString sync_error;

    // UI thread only.
    QUrl url;
    QUrl current_url;
    std::deque<Candidate> candidates;
    std::vector<Failure> round_failures;
    Phase phase = Phase::Idle;
    PlayState state = PlayState::Undefined;
    int volume = kInitialVolume;
    bool want_sound = false;
    bool ever_played = false;
    bool source_eos = false;
    int attempt = 0;
    int session = 0;
    std::chrono::milliseconds headroom = kFirstHeadroom;
    QElapsedTimer playing_since;
    qint64 attempt_started_us = 0;
    QString missing_plugin;
    QString station_name;
    QString title;
    QString last_error;
};

MediaPlayer::MediaPlayer(QObject* parent) : MediaPlayer(MediaPlayerOptions{}, parent) {}

MediaPlayer::MediaPlayer(MediaPlayerOptions options, QObject* parent)
    : PlayerControl(parent), impl_(std::make_unique<Impl>(this, std::move(options))) {
    impl_->Create();
}

MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::SetUrl(const QString& url) {
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty()) {
        impl_->CancelWork();
        impl_->url = QUrl();
        impl_->want_sound = false;
        impl_->ClearNowPlaying();
        impl_->Report(PlayState::Ready);
        return;
    }
    const QUrl parsed(trimmed, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty()) {
        throw Error(QStringLiteral("Not a stream address: %1").arg(trimmed));
    }
    impl_->url = parsed;
    impl_->ClearNowPlaying();
    impl_->Begin();
    if (impl_->state == PlayState::Ready && !impl_->want_sound) {
        // Refused at once (an address GStreamer has no source for): the caller
        // hears about it now.
        throw Error(impl_->last_error);
    }
}

PlayState MediaPlayer::State() const {
    return impl_->state;
}

void MediaPlayer::Play() {
    if (impl_->url.isEmpty()) {
        impl_->Report(PlayState::Ready);
        return;
    }
    if (impl_->want_sound) {
        return;
    }
    impl_->Begin();
}

void MediaPlayer::Stop() {
    impl_->CancelWork();
    impl_->want_sound = false;
    if (!impl_->url.isEmpty()) {
        impl_->Report(PlayState::Stopped);
    }
}

int MediaPlayer::Volume() const {
    return impl_->volume;
}

void MediaPlayer::SetVolume(int volume) {
    impl_->volume = std::clamp(volume, 0, 100);
    impl_->ApplyVolume();
}

QString MediaPlayer::StationName() const {
    return impl_->station_name;
}

QString MediaPlayer::Title() const {
    return impl_->title;
}

QString MediaPlayer::LastError() const {
    return impl_->last_error;
}

}  // namespace kavro
