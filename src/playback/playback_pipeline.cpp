#include "playback/playback_pipeline.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <utility>

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QObject>

#include "core/error.h"

namespace kavro {

namespace {

using namespace std::chrono_literals;

// Room for decoded audio in front of the output; more than the player's largest
// start margin, so filling to the margin never blocks.
constexpr auto kAudioQueueLimit = 3s;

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

// Finding a stream's type runs every type finder there is, and running one loads
// its plugin. FFmpeg's finders (rare game and console formats) would map the same
// 25 MB of libraries for every station, and the subtitle finder is of no use to
// sound; without them the type of every stream a station sends is still found.
constexpr std::array kUnwantedTypeFinderPlugins{"libav", "subparse"};

// A decoder, parser or output of pictures alone: video, still images, subtitles.
// Containers, which may carry sound beside the picture, are not.
bool HandlesPicturesOnly(GstElementFactory* factory) {
    const char* metadata = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    const std::string_view klass(metadata != nullptr ? metadata : "");
    const auto has = [&klass](std::string_view word) {
        return klass.find(word) != std::string_view::npos;
    };
    return !has("Audio") && !has("Demuxer") && (has("Video") || has("Image") || has("Subtitle"));
}

// While it plugs a stream, playbin reads the pad templates of every decoder,
// parser and output there is, and GStreamer keeps each template it has read: those
// of the video elements held 2 MB of picture formats for as long as the program
// ran. The player shows no pictures, so in this process they are not there; the
// registry file is untouched.
void RemovePictureElements(GstRegistry* registry) {
    GList* factories = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_DECODABLE | GST_ELEMENT_FACTORY_TYPE_SINK, GST_RANK_NONE);
    for (GList* item = factories; item != nullptr; item = item->next) {
        auto* factory = static_cast<GstElementFactory*>(item->data);
        if (HandlesPicturesOnly(factory)) {
            gst_registry_remove_feature(registry, GST_PLUGIN_FEATURE(factory));
        }
    }
    gst_plugin_feature_list_free(factories);
}

// Where the elements the player builds itself come from on Debian, so that a
// missing one can be named with the package that brings it.
struct ElementSource {
    const char* factory;
    const char* package;
};
constexpr std::array kElementSources{
    ElementSource{"playbin", "gstreamer1.0-plugins-base"},
    ElementSource{"queue", "libgstreamer1.0-0"},
    ElementSource{"volume", "gstreamer1.0-plugins-base"},
    ElementSource{"autoaudiosink", "gstreamer1.0-plugins-good"},
    ElementSource{"fakesink", "libgstreamer1.0-0"},
};

[[noreturn]] void ThrowMissing(const char* factory) {
    const char* package = "";
    for (const ElementSource& source : kElementSources) {
        if (qstrcmp(source.factory, factory) == 0) {
            package = source.package;
        }
    }
    throw Error(QCoreApplication::translate(
                    "PlaybackPipeline",
                    "GStreamer's %1 element is missing: install the package %2 and start "
                    "the player again")
                    .arg(QLatin1String(factory), QLatin1String(package)));
}

// A new element of our own (not floating), or ThrowMissing.
gst::ElementPtr MakeElement(const char* factory, const char* name) {
    gst::ElementPtr element = gst::Adopt(gst_element_factory_make(factory, name));
    if (!element) {
        ThrowMissing(factory);
    }
    return element;
}

void EnsureGstInitialised() {
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
    static const bool tuned = [] {
        GstRegistry* registry = gst_registry_get();
        for (const char* name : kPreferredDecoders) {
            if (GstPluginFeature* feature = gst_registry_lookup_feature(registry, name)) {
                gst_plugin_feature_set_rank(feature, GST_RANK_PRIMARY + 1);
                gst_object_unref(feature);
            }
        }
        for (const char* plugin : kUnwantedTypeFinderPlugins) {
            GList* features = gst_registry_get_feature_list_by_plugin(registry, plugin);
            for (GList* item = features; item != nullptr; item = item->next) {
                auto* feature = static_cast<GstPluginFeature*>(item->data);
                if (GST_IS_TYPE_FIND_FACTORY(feature)) {
                    gst_registry_remove_feature(registry, feature);
                }
            }
            gst_plugin_feature_list_free(features);
        }
        RemovePictureElements(registry);
        return true;
    }();
    Q_UNUSED(tuned)
}

QString FromUtf8(const gchar* text) {
    return QString::fromUtf8(text != nullptr ? text : "");
}

std::optional<QString> TagString(const GstTagList* tags, const gchar* tag) {
    gchar* raw = nullptr;
    if (!gst_tag_list_get_string(tags, tag, &raw)) {
        return std::nullopt;
    }
    gst::CharPtr text(raw);
    return FromUtf8(text.get());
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

// Video and pictures as such, not the containers that may carry audio beside
// them (MPEG transport streams, FLV, QuickTime, Matroska, ASF, Ogg).
bool IsVisualElementaryStream(const GstCaps* caps) {
    static constexpr std::array kContainers{
        "video/mpegts", "video/x-flv",    "video/quicktime", "video/x-matroska",
        "video/webm",   "video/x-ms-asf", "video/ogg",       "video/x-msvideo",
        "video/x-dv",   "video/x-mxf",    "video/x-cdxa",    "video/x-ivf",
    };
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* structure = gst_caps_get_structure(caps, i);
        const char* type = gst_structure_get_name(structure);
        const QByteArrayView name(type);
        if (!name.startsWith("video/") && !name.startsWith("image/") &&
            !name.startsWith("subpicture/") && !name.startsWith("closedcaption/")) {
            continue;
        }
        gboolean system_stream = FALSE;
        if (name == "video/mpeg" &&
            gst_structure_get_boolean(structure, "systemstream", &system_stream) && system_stream) {
            continue;  // an MPEG programme stream
        }
        if (std::none_of(kContainers.begin(), kContainers.end(),
                         [&name](const char* container) { return name == container; })) {
            return true;
        }
    }
    return false;
}

}  // namespace

// ---- building the pipeline -----------------------------------------------

PlaybackPipeline::PlaybackPipeline(QObject* context,
                                   const std::function<GstElement*()>& make_audio_sink,
                                   PipelineEvents events, const QString& certificate_authorities)
    : context_(context), events_(std::move(events)) {
    if (!certificate_authorities.isEmpty()) {
        GError* raw = nullptr;
        certificate_authorities_.reset(
            g_tls_file_database_new(QFile::encodeName(certificate_authorities).constData(), &raw));
        gst::ErrorPtr error(raw);
        if (!certificate_authorities_) {
            throw Error(
                QStringLiteral("Cannot read the certificate authorities in %1: %2")
                    .arg(certificate_authorities, FromUtf8(error ? error->message : nullptr)));
        }
    }
    EnsureGstInitialised();
    warm_up_ = std::jthread([] {
        for (const char* name : kWarmPlugins) {
            if (GstPlugin* plugin = gst_plugin_load_by_name(name)) {
                gst_object_unref(plugin);
            }
        }
    });
    playbin_ = MakePlaybin("playbin");
    output_ = MakeSinkBin(make_audio_sink);
    g_object_set(playbin_.get(), "audio-sink", output_.get(), nullptr);
}

PlaybackPipeline::~PlaybackPipeline() {
    DropPlaybin();
    if (jitter_) {
        g_signal_handlers_disconnect_by_data(jitter_.get(), this);
    }
}

gst::ElementPtr PlaybackPipeline::MakePlaybin(const char* factory) {
    gst::ElementPtr playbin = MakeElement(factory, nullptr);
    gst_util_set_object_arg(G_OBJECT(playbin.get()), "flags", "audio");
    // Sinks that cannot fail to start, so playbin never tries the desktop's
    // display drivers on a stream it wrongly took for video or text.
    g_object_set(playbin.get(), "video-sink", MakeElement("fakesink", nullptr).get(), "text-sink",
                 MakeElement("fakesink", nullptr).get(), nullptr);
    g_signal_connect(playbin.get(), "source-setup", G_CALLBACK(&PlaybackPipeline::OnSourceSetup),
                     this);
    g_signal_connect(playbin.get(), "deep-element-added",
                     G_CALLBACK(&PlaybackPipeline::OnElementAdded), this);
    gst::BusPtr bus(gst_element_get_bus(playbin.get()));
    gst_bus_set_sync_handler(bus.get(), &PlaybackPipeline::OnSyncMessage, this, nullptr);
    return playbin;
}

// Ends the playbin, and with it its hold on the output, which the next one takes.
void PlaybackPipeline::DropPlaybin() {
    if (!playbin_) {
        return;
    }
    gst::BusPtr bus(gst_element_get_bus(playbin_.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    gst_element_set_state(playbin_.get(), GST_STATE_NULL);
    g_signal_handlers_disconnect_by_data(playbin_.get(), this);
    playbin_.reset();
}

// HLS is played by playbin3: on GStreamer 1.22 only its adaptive demuxer
// (hlsdemux2) plays segments of fragmented MP4 as they come, and it starts the
// sound as soon as the player says it plays. Everything else stays on playbin,
// whose handling of chained Ogg, of containers with pictures beside the sound
// and of ICY the player is built on.
bool PlaybackPipeline::UseEngine(bool adaptive) {
    if (adaptive == adaptive_ && playbin_) {
        return true;
    }
    DropPlaybin();
    // A message of the old playbin still on its way to the UI thread keeps it,
    // and the output inside it, alive: the output is taken out by hand.
    if (GstObject* parent = gst_object_get_parent(GST_OBJECT(output_.get()))) {
        gst_bin_remove(GST_BIN(parent), output_.get());
        gst_object_unref(parent);
    }
    if (GST_OBJECT_PARENT(output_.get()) != nullptr) {
        return false;
    }
    try {
        playbin_ = MakePlaybin(adaptive ? "playbin3" : "playbin");
        adaptive_ = adaptive;
    } catch (const Error&) {
        // Without playbin3, HLS is left to playbin, which plays most of it.
        playbin_ = MakePlaybin("playbin");
        adaptive_ = false;
    }
    g_object_set(playbin_.get(), "audio-sink", output_.get(), nullptr);
    return true;
}

// queue ! volume ! output. The queue holds the start margin; the volume sits
// after it so a change is heard at once, not after the queued audio.
gst::ElementPtr PlaybackPipeline::MakeSinkBin(const std::function<GstElement*()>& make_audio_sink) {
    gst::ElementPtr bin = gst::Adopt(gst_bin_new("kavro-output"));
    jitter_ = MakeElement("queue", "margin");
    gain_ = MakeElement("volume", "gain");
    gst::ElementPtr output;
    if (make_audio_sink) {
        // The reference make_audio_sink returns is ours, floating or not.
        output = gst::Adopt(make_audio_sink());
        if (!output) {
            throw Error(QCoreApplication::translate("PlaybackPipeline",
                                                    "The audio output could not be made"));
        }
    } else {
        output = MakeElement("autoaudiosink", nullptr);
        desktop_output_ = output.get();
    }
    g_object_set(jitter_.get(), "max-size-buffers", 0U, "max-size-bytes", 0U, "max-size-time",
                 static_cast<guint64>(std::chrono::nanoseconds(kAudioQueueLimit).count()), nullptr);
    gst_bin_add_many(GST_BIN(bin.get()), jitter_.get(), gain_.get(), output.get(), nullptr);
    gst_element_link_many(jitter_.get(), gain_.get(), output.get(), nullptr);
    gst::PadPtr sink_pad(gst_element_get_static_pad(jitter_.get(), "sink"));
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", sink_pad.get()));
    gst_pad_add_probe(sink_pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &PlaybackPipeline::OnAudioIn, this,
                      nullptr);
    gst_pad_add_probe(sink_pad.get(), GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM,
                      &PlaybackPipeline::OnQueryIntoMargin, nullptr, nullptr);
    g_signal_connect(jitter_.get(), "underrun", G_CALLBACK(&PlaybackPipeline::OnUnderrun), this);
    return bin;
}

// A queue holds a serialized query until its output thread has pushed all that
// came before; while the output waits prerolled in PAUSED (until the margin is
// full), that thread is blocked, and so is the thread that asked. An allocation
// query asked after the first buffer (faad does when the sound server's format
// settles) would then stop the stream for good. Raw audio needs no buffer pool
// from the output, so the query is answered here: no proposal.
GstPadProbeReturn PlaybackPipeline::OnQueryIntoMargin(GstPad* /*pad*/, GstPadProbeInfo* info,
                                                      gpointer /*data*/) {
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) == GST_QUERY_ALLOCATION) {
        return GST_PAD_PROBE_DROP;
    }
    return GST_PAD_PROBE_OK;
}

// Decodebin is told not to go on past a video or picture elementary stream: no
// video decoder is loaded and no video sink tried. Containers that carry
// audio go on, video/ in their names or not.
gboolean PlaybackPipeline::OnAutoplugContinue(GstElement* /*decodebin*/, GstPad* /*pad*/,
                                              GstCaps* caps, gpointer /*data*/) {
    return IsVisualElementaryStream(caps) ? FALSE : TRUE;
}

void PlaybackPipeline::OnElementAdded(GstBin* /*playbin*/, GstBin* /*bin*/, GstElement* element,
                                      gpointer data) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory == nullptr) {
        return;
    }
    const gchar* name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
    if (qstrcmp(name, "uridecodebin") == 0 || qstrcmp(name, "decodebin") == 0 ||
        qstrcmp(name, "parsebin") == 0) {
        g_signal_connect(element, "autoplug-continue",
                         G_CALLBACK(&PlaybackPipeline::OnAutoplugContinue), data);
    } else if (qstrcmp(name, "icydemux") == 0) {
        g_signal_connect(element, "pad-added", G_CALLBACK(&PlaybackPipeline::OnIcyPadAdded), data);
    }
}

void PlaybackPipeline::OnIcyPadAdded(GstElement* /*icydemux*/, GstPad* pad, gpointer data) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &PlaybackPipeline::OnIcyTags, data,
                      nullptr);
}

// icydemux reads a metadata block its own way: the title ends at the first "';"
// and a NUL, and padding that is not NUL becomes part of it. Its tags keep their
// place in the stream, so they are shown when their sound plays, but the title
// they carry is replaced by the tap's reading of the same block, the one a
// recording is named by. The tap saw the block first, on this same thread.
GstPadProbeReturn PlaybackPipeline::OnIcyTags(GstPad* /*pad*/, GstPadProbeInfo* info,
                                              gpointer data) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_TAG) {
        return GST_PAD_PROBE_OK;
    }
    GstTagList* tags = nullptr;
    gst_event_parse_tag(event, &tags);
    if (tags == nullptr || gst_tag_list_get_tag_size(tags, GST_TAG_TITLE) == 0) {
        return GST_PAD_PROBE_OK;
    }
    auto* self = static_cast<PlaybackPipeline*>(data);
    const QByteArray title = self->tap_.DecodedTitle().toUtf8();
    GstTagList* ours = gst_tag_list_copy(tags);
    if (title.isEmpty()) {
        gst_tag_list_remove_tag(ours, GST_TAG_TITLE);
    } else {
        gst_tag_list_add(ours, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, title.constData(), nullptr);
    }
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_tag(ours);
    return GST_PAD_PROBE_OK;
}

bool PlaybackPipeline::OutputDiscardsSound() const {
    if (desktop_output_ == nullptr) {
        return false;
    }
    bool discards = false;
    GST_OBJECT_LOCK(desktop_output_);
    for (GList* child = GST_BIN_CHILDREN(GST_BIN(desktop_output_)); child != nullptr;
         child = child->next) {
        GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(child->data));
        const gchar* name =
            factory != nullptr ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
        discards |= qstrcmp(name, "fakesink") == 0 || qstrcmp(name, "fakeaudiosink") == 0;
    }
    GST_OBJECT_UNLOCK(desktop_output_);
    return discards;
}

bool PlaybackPipeline::HasAudio() const {
    if (adaptive_) {
        // playbin3 counts no streams: sound has come when the output has a format.
        gst::PadPtr pad(gst_element_get_static_pad(jitter_.get(), "sink"));
        return gst_pad_has_current_caps(pad.get()) != FALSE;
    }
    gint streams = 0;
    g_object_get(playbin_.get(), "n-audio", &streams, nullptr);
    return streams > 0;
}

// ---- what the player drives ------------------------------------------------

bool PlaybackPipeline::Open(const QByteArray& uri, bool trust_content_type, bool adaptive) {
    trust_content_type_.store(trust_content_type);
    TakeSyncError();
    if (!UseEngine(adaptive)) {
        std::lock_guard lock(sync_error_mutex_);
        sync_error_ = QStringLiteral("The audio output is still in use");
        return false;
    }
    g_object_set(playbin_.get(), "uri", uri.constData(), nullptr);
    return gst_element_set_state(playbin_.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

QString PlaybackPipeline::TakeSyncError() {
    std::lock_guard lock(sync_error_mutex_);
    return std::exchange(sync_error_, QString());
}

void PlaybackPipeline::Pause() {
    gst_element_set_state(playbin_.get(), GST_STATE_PAUSED);
}

void PlaybackPipeline::Play() {
    gst_element_set_state(playbin_.get(), GST_STATE_PLAYING);
}

void PlaybackPipeline::Stop() {
    gst_element_set_state(playbin_.get(), GST_STATE_NULL);
    ++generation_;
    source_ = nullptr;
    source_bytes_ = 0;
    last_audio_us_ = 0;
    source_has_length_ = false;
    forced_caps_ = false;
    tap_.Reset();
}

std::chrono::nanoseconds PlaybackPipeline::QueuedTime() const {
    guint64 level = 0;
    g_object_get(jitter_.get(), "current-level-time", &level, nullptr);
    return std::chrono::nanoseconds(level);
}

guint PlaybackPipeline::QueuedBuffers() const {
    guint buffers = 0;
    g_object_get(jitter_.get(), "current-level-buffers", &buffers, nullptr);
    return buffers;
}

void PlaybackPipeline::SetVolume(double gain) const {
    g_object_set(gain_.get(), "volume", gain, nullptr);
}

qint64 PlaybackPipeline::MonotonicUs() {
    return g_get_monotonic_time();
}

// ---- messages from GStreamer's threads -------------------------------------

// Runs a step on the UI thread, unless the pipeline run it belongs to has been
// torn down by then.
template <typename Step>
void PlaybackPipeline::Post(quint64 for_generation, Step step) {
    QMetaObject::invokeMethod(
        context_,
        [this, for_generation, step = std::move(step)]() mutable {
            if (for_generation == generation_.load()) {
                step();
            }
        },
        Qt::QueuedConnection);
}

// A sync handler that answers GST_BUS_DROP owns the message it was handed: every
// path below either releases it or hands it on to the UI thread.
GstBusSyncReply PlaybackPipeline::OnSyncMessage(GstBus* /*bus*/, GstMessage* message,
                                                gpointer data) {
    auto* self = static_cast<PlaybackPipeline*>(data);
    std::shared_ptr<GstMessage> held(message, gst_message_unref);
    if (!self->WantsMessage(message)) {
        return GST_BUS_DROP;
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        self->NoteSyncError(message);
    }
    self->Post(self->generation_.load(), [self, held] { self->Handle(held.get()); });
    return GST_BUS_DROP;
}

// The few messages the player acts on; GStreamer posts thousands of others
// (buffering, stream status, QoS, state changes of every element).
bool PlaybackPipeline::WantsMessage(GstMessage* message) const {
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
        case GST_MESSAGE_EOS:
        case GST_MESSAGE_TAG:
        case GST_MESSAGE_CLOCK_LOST:
            return true;
        case GST_MESSAGE_STATE_CHANGED:
        case GST_MESSAGE_ASYNC_DONE:
            return GST_MESSAGE_SRC(message) == GST_OBJECT_CAST(playbin_.get());
        case GST_MESSAGE_ELEMENT:
            return gst_message_has_name(message, "missing-plugin") != FALSE;
        default:
            return false;
    }
}

// A failure while the state is being set is also read synchronously, to
// describe the error the caller gets.
void PlaybackPipeline::NoteSyncError(GstMessage* message) {
    GError* raw = nullptr;
    gst_message_parse_error(message, &raw, nullptr);
    gst::ErrorPtr error(raw);
    std::lock_guard lock(sync_error_mutex_);
    sync_error_ = FromUtf8(error ? error->message : nullptr);
}

void PlaybackPipeline::OnSourceSetup(GstElement* /*playbin*/, GstElement* source, gpointer data) {
    auto* self = static_cast<PlaybackPipeline*>(data);
    self->source_ = source;
    self->tap_.Reset();
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "iradio-mode") != nullptr) {
        g_object_set(source, "iradio-mode", TRUE, nullptr);
    }
    // souphttpsrc's ssl-ca-file is not read with libsoup 3; its TLS database is.
    if (self->certificate_authorities_ &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(source), "tls-database") != nullptr) {
        g_object_set(source, "tls-database", self->certificate_authorities_.get(), nullptr);
    }
    gst::PadPtr pad(gst_element_get_static_pad(source, "src"));
    if (pad) {
        gst_pad_add_probe(pad.get(),
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                       GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          &PlaybackPipeline::OnSourceData, self, nullptr);
    }
}

// On the source's streaming thread: counts what arrives, names the format
// from the Content-Type, and notices the server closing the stream.
GstPadProbeReturn PlaybackPipeline::OnSourceData(GstPad* pad, GstPadProbeInfo* info,
                                                 gpointer data) {
    auto* self = static_cast<PlaybackPipeline*>(data);
    if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (self->source_bytes_.fetch_add(gst_buffer_get_size(buffer)) == 0) {
            self->FirstSourceBuffer(pad);
        }
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            self->tap_.Take(QByteArrayView(map.data, static_cast<qsizetype>(map.size)));
            gst_buffer_unmap(buffer, &map);
        }
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        // The source names ICY streams itself, with the metadata interval.
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        const GstStructure* structure = caps != nullptr ? gst_caps_get_structure(caps, 0) : nullptr;
        gint interval = 0;
        if (structure != nullptr && gst_structure_has_name(structure, "application/x-icy") &&
            gst_structure_get_int(structure, "metadata-interval", &interval)) {
            self->tap_.SetIcyInterval(interval);
        }
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_CUSTOM_DOWNSTREAM_STICKY &&
               gst_event_has_name(event, "http-headers")) {
        self->NameFormat(pad, event);
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
        self->Post(self->generation_.load(), [self] { self->events_.source_ended(); });
    }
    return GST_PAD_PROBE_OK;
}

void PlaybackPipeline::FirstSourceBuffer(GstPad* pad) {
    gint64 length = -1;
    gst::ElementPtr element(gst_pad_get_parent_element(pad));
    if (element && gst_element_query_duration(element.get(), GST_FORMAT_BYTES, &length) &&
        length > 0) {
        source_has_length_ = true;
    }
}

// The HTTP source's answer headers go downstream ahead of the first segment
// and buffer: caps stored now reach the type finder before any data.
void PlaybackPipeline::NameFormat(GstPad* pad, GstEvent* headers_event) {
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
        Post(generation_.load(), [this, bytes] { events_.station_name(bytes); });
    }
    const gchar* type = gst_structure_get_string(response, "Content-Type");
    if (type != nullptr) {
        tap_.SetContentType(QByteArray(type));
    }
    if (type == nullptr || !trust_content_type_.load()) {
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
        forced_caps_ = true;
    }
}

GstPadProbeReturn PlaybackPipeline::OnAudioIn(GstPad* /*pad*/, GstPadProbeInfo* /*info*/,
                                              gpointer data) {
    static_cast<PlaybackPipeline*>(data)->last_audio_us_.store(MonotonicUs());
    return GST_PAD_PROBE_OK;
}

void PlaybackPipeline::OnUnderrun(GstElement* /*queue*/, gpointer data) {
    auto* self = static_cast<PlaybackPipeline*>(data);
    self->Post(self->generation_.load(), [self] { self->events_.ran_dry(); });
}

// ---- on the UI thread --------------------------------------------------------

void PlaybackPipeline::Handle(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ASYNC_DONE:
            events_.prerolled();
            break;
        case GST_MESSAGE_STATE_CHANGED: {
            GstState old_state = GST_STATE_NULL;
            GstState new_state = GST_STATE_NULL;
            gst_message_parse_state_changed(message, &old_state, &new_state, nullptr);
            if (new_state == GST_STATE_PLAYING) {
                events_.playing();
            }
            break;
        }
        case GST_MESSAGE_ERROR:
            events_.error(Describe(message));
            break;
        case GST_MESSAGE_EOS:
            events_.end_of_stream();
            break;
        case GST_MESSAGE_TAG: {
            GstTagList* raw = nullptr;
            gst_message_parse_tag(message, &raw);
            gst::TagListPtr tags(raw);
            events_.tags(StreamTags{TagString(tags.get(), GST_TAG_ORGANIZATION),
                                    TagString(tags.get(), GST_TAG_TITLE),
                                    TagString(tags.get(), GST_TAG_ARTIST)});
            break;
        }
        case GST_MESSAGE_CLOCK_LOST:
            events_.clock_lost();
            break;
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* structure = gst_message_get_structure(message);
            events_.missing_plugin(FromUtf8(gst_structure_get_string(structure, "name")));
            break;
        }
        default:
            break;
    }
}

PipelineError PlaybackPipeline::Describe(GstMessage* message) const {
    GError* raw = nullptr;
    gchar* raw_debug = nullptr;
    gst_message_parse_error(message, &raw, &raw_debug);
    gst::ErrorPtr error(raw);
    gst::CharPtr debug(raw_debug);
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(message, &details);
    PipelineError described;
    if (details != nullptr) {
        gst_structure_get_uint(details, "http-status-code", &described.http_status);
    }
    described.message = FromUtf8(error ? error->message : nullptr);
    described.forced_caps = forced_caps_.load();
    if (error && error->domain == GST_RESOURCE_ERROR &&
        (error->code == GST_RESOURCE_ERROR_NOT_FOUND ||
         error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED)) {
        described.kind = PipelineError::Kind::Refused;
    } else if (error &&
               ((error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN) ||
                (error->domain == GST_STREAM_ERROR &&
                 (error->code == GST_STREAM_ERROR_CODEC_NOT_FOUND ||
                  error->code == GST_STREAM_ERROR_TYPE_NOT_FOUND ||
                  error->code == GST_STREAM_ERROR_WRONG_TYPE)))) {
        described.kind = PipelineError::Kind::NoDecoder;
    }
    GstElement* source = source_.load();
    described.before_source_data = source != nullptr &&
                                   GST_MESSAGE_SRC(message) == GST_OBJECT_CAST(source) &&
                                   source_bytes_.load() == 0;
    return described;
}

}  // namespace kavro
