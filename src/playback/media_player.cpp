#include "playback/media_player.h"

#include <atomic>
#include <mutex>

#include <QMetaObject>
#include <QUrl>

#include <gst/gst.h>

#include "platform/error.h"
#include "playback/gst_handles.h"
#include "playback/volume_curve.h"

namespace kavro {

namespace {

constexpr int kInitialVolume = 50;

void EnsureGstInitialised() {
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
}

QString FromUtf8(const gchar* text) {
    return QString::fromUtf8(text != nullptr ? text : "");
}

}  // namespace

struct MediaPlayer::Impl {
    Impl(MediaPlayer* owner, MediaPlayerOptions opts) : q(owner), options(std::move(opts)) {}

    ~Impl() {
        if (playbin) {
            gst::BusPtr bus(gst_element_get_bus(playbin.get()));
            gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
            gst_element_set_state(playbin.get(), GST_STATE_NULL);
        }
    }

    void Create() {
        EnsureGstInitialised();
        playbin = gst::Adopt(gst_element_factory_make("playbin", nullptr));
        if (!playbin) {
            throw Error(QStringLiteral("GStreamer's playbin element is missing"));
        }
        gst_util_set_object_arg(G_OBJECT(playbin.get()), "flags", "audio+soft-volume");
        GstElement* sink = options.make_audio_sink
                               ? options.make_audio_sink()
                               : gst_element_factory_make("autoaudiosink", nullptr);
        if (sink != nullptr) {
            g_object_set(playbin.get(), "audio-sink", sink, nullptr);
        }
        ApplyVolume();
        gst::BusPtr bus(gst_element_get_bus(playbin.get()));
        gst_bus_set_sync_handler(bus.get(), &Impl::OnSyncMessage, this, nullptr);
    }

    // Runs on whichever thread posted the message: hands it to the UI thread with
    // the generation it belongs to, and keeps nothing on the bus.
    static GstBusSyncReply OnSyncMessage(GstBus* /*bus*/, GstMessage* message, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR:
            case GST_MESSAGE_EOS:
            case GST_MESSAGE_STATE_CHANGED:
            case GST_MESSAGE_TAG:
            case GST_MESSAGE_CLOCK_LOST:
                break;
            default:
                return GST_BUS_DROP;
        }
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STATE_CHANGED &&
            GST_MESSAGE_SRC(message) != GST_OBJECT_CAST(self->playbin.get())) {
            return GST_BUS_DROP;
        }
        const quint64 generation = self->generation.load();
        std::shared_ptr<GstMessage> held(gst_message_ref(message), gst_message_unref);
        QMetaObject::invokeMethod(
            self->q, [self, generation, held] { self->Handle(generation, held.get()); },
            Qt::QueuedConnection);
        return GST_BUS_DROP;
    }

    void Handle(quint64 message_generation, GstMessage* message) {
        if (message_generation != generation.load()) {
            return;  // from a pipeline run that has been torn down since
        }
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_STATE_CHANGED: {
                GstState old_state = GST_STATE_NULL;
                GstState new_state = GST_STATE_NULL;
                gst_message_parse_state_changed(message, &old_state, &new_state, nullptr);
                if (new_state == GST_STATE_PLAYING && want_sound) {
                    Report(PlayState::Playing);
                }
                break;
            }
            case GST_MESSAGE_ERROR: {
                GError* raw = nullptr;
                gst_message_parse_error(message, &raw, nullptr);
                gst::ErrorPtr error(raw);
                Fail(FromUtf8(error ? error->message : nullptr));
                break;
            }
            case GST_MESSAGE_EOS:
                Fail(QStringLiteral("The stream ended"));
                break;
            case GST_MESSAGE_TAG: {
                GstTagList* raw = nullptr;
                gst_message_parse_tag(message, &raw);
                gst::TagListPtr tags(raw);
                TakeTags(tags.get());
                break;
            }
            case GST_MESSAGE_CLOCK_LOST:
                gst_element_set_state(playbin.get(), GST_STATE_PAUSED);
                gst_element_set_state(playbin.get(), GST_STATE_PLAYING);
                break;
            default:
                break;
        }
    }

    void TakeTags(const GstTagList* tags) {
        bool changed = false;
        gchar* raw = nullptr;
        if (gst_tag_list_get_string(tags, GST_TAG_ORGANIZATION, &raw)) {
            gst::CharPtr text(raw);
            changed |= Assign(station_name, FromUtf8(text.get()));
        }
        if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &raw)) {
            gst::CharPtr text(raw);
            changed |= Assign(title, FromUtf8(text.get()));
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

    // Stops the running pipeline; messages it posted from now on are stale.
    void TearDown() {
        gst_element_set_state(playbin.get(), GST_STATE_NULL);
        ++generation;
    }

    void Start() {
        TearDown();
        want_sound = true;
        last_error.clear();
        ClearNowPlaying();
        Report(PlayState::Transitioning);
        const QByteArray uri = url.toEncoded();
        g_object_set(playbin.get(), "uri", uri.constData(), nullptr);
        if (gst_element_set_state(playbin.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            TearDown();
            want_sound = false;
            last_error = QStringLiteral("Cannot open %1").arg(url.toDisplayString());
            Report(PlayState::Ready);
            throw Error(last_error);
        }
    }

    void Fail(const QString& description) {
        TearDown();
        want_sound = false;
        last_error = description;
        Report(PlayState::Ready);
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

    void ApplyVolume() const { g_object_set(playbin.get(), "volume", VolumeGain(volume), nullptr); }

    MediaPlayer* q;
    MediaPlayerOptions options;
    gst::ElementPtr playbin;
    std::atomic<quint64> generation{0};
    QUrl url;
    PlayState state = PlayState::Undefined;
    int volume = kInitialVolume;
    bool want_sound = false;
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
    const QUrl parsed = QUrl::fromUserInput(url.trimmed());
    if (url.trimmed().isEmpty()) {
        impl_->url = QUrl();
        impl_->TearDown();
        impl_->want_sound = false;
        impl_->ClearNowPlaying();
        impl_->Report(PlayState::Ready);
        return;
    }
    if (!parsed.isValid()) {
        throw Error(QStringLiteral("Not a stream address: %1").arg(url));
    }
    impl_->url = parsed;
    impl_->Start();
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
    impl_->Start();
}

void MediaPlayer::Stop() {
    impl_->TearDown();
    impl_->want_sound = false;
    if (impl_->state != PlayState::Undefined || !impl_->url.isEmpty()) {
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
