#include "desktop/mpris.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QLoggingCategory>
#include <QStringList>
#include <QTimer>

#include "core/error.h"
#include "core/player_control.h"
#include "desktop/application.h"
#include "kavro_config.h"

namespace kavro {

// Quiet by default: a desktop without a session bus, or a second running player,
// is no fault of the user's.
Q_LOGGING_CATEGORY(lcMpris, "kavro.mpris", QtWarningMsg)

namespace {

// org.mpris.MediaPlayer2: the application as a whole.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisService& service)
        : QDBusAbstractAdaptor(&service), service_(service) {}

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Kavro Radio"); }
    QString DesktopEntry() const { return QString::fromUtf8(config::kAppId); }
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() { service_.Raise(); }
    void Quit() { service_.Quit(); }

private:
    MprisService& service_;
};

// org.mpris.MediaPlayer2.Player: the controls. A live stream has no position to
// seek to and cannot wait where it was, so it offers no pause; its rate is fixed.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanControl)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    explicit MprisPlayerAdaptor(MprisService& service)
        : QDBusAbstractAdaptor(&service), service_(service) {}

    QString PlaybackStatus() const { return service_.PlaybackStatus(); }
    double Rate() const { return 1.0; }
    // Writable, as clients expect; the one rate there is stays.
    void SetRate(double) {}
    QVariantMap Metadata() const { return service_.Metadata(); }
    double Volume() const { return service_.Volume(); }
    void SetVolume(double volume) { service_.SetVolume(volume); }
    qlonglong Position() const { return 0; }
    bool CanGoNext() const { return service_.HasNeighbour(); }
    bool CanGoPrevious() const { return service_.HasNeighbour(); }
    bool CanSeek() const { return false; }
    bool CanPause() const { return false; }
    bool CanControl() const { return true; }

public Q_SLOTS:
    void Play() { service_.Play(); }
    void Pause() { service_.Pause(); }
    void PlayPause() { service_.PlayPause(); }
    void Stop() { service_.Stop(); }
    void Next() { service_.Next(); }
    void Previous() { service_.Previous(); }
    void Seek(qlonglong Offset) { Q_UNUSED(Offset) }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
        Q_UNUSED(TrackId)
        Q_UNUSED(Position)
    }
    // The message parameter is no part of the call's signature: it lets the
    // answer be an error.
    void OpenUri(const QString& Uri, const QDBusMessage& message) {
        Q_UNUSED(Uri)
        message.setDelayedReply(true);
        QDBusConnection::sessionBus().send(
            message.createErrorReply(QDBusError::NotSupported,
                                     QStringLiteral("Stations are chosen from the station list.")));
    }

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    MprisService& service_;
};

}  // namespace

MprisService::MprisService(MediaControlsTarget& target, QObject* parent)
    : QObject(parent), target_(target) {
    new MprisRootAdaptor(*this);
    new MprisPlayerAdaptor(*this);

    // Nothing is announced before the name is claimed: the first reading is the
    // starting point.
    Refresh();
    const auto refresh = [this] { Refresh(); };
    connect(&target_.Player(), &PlayerControl::StatusChange, this, refresh);
    connect(&target_.Player(), &PlayerControl::NowPlayingChange, this, refresh);
    target_.WatchChanges(*this, refresh);
}

MprisService::~MprisService() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!service_name_.isEmpty()) {
        bus.unregisterService(service_name_);
    }
    if (object_registered_) {
        bus.unregisterObject(QLatin1String(kObjectPath));
    }
}

bool MprisService::Register() {
    if (!service_name_.isEmpty()) {
        return true;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcMpris, "no session bus: media controls are off (%s)",
               qPrintable(bus.lastError().message()));
        return false;
    }
    if (!bus.registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcMpris, "cannot export %s: media controls are off", kObjectPath);
        return false;
    }
    object_registered_ = true;
    const QString shared_name = QLatin1String(kServiceName);
    // Another running player holds the shared name: the desktop lists this one
    // beside it under a name of its own.
    const QString own_name =
        shared_name + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    for (const QString& name : {shared_name, own_name}) {
        if (bus.registerService(name)) {
            service_name_ = name;
            qCInfo(lcMpris, "media controls on %s", qPrintable(name));
            Refresh();
            return true;
        }
    }
    qCWarning(lcMpris, "cannot claim %s: media controls are off", qPrintable(own_name));
    bus.unregisterObject(QLatin1String(kObjectPath));
    object_registered_ = false;
    return false;
}

MprisService::Snapshot MprisService::Read() const {
    const PlayerControl& player = target_.Player();
    Snapshot now;
    now.status = PlaybackStatusName(player.State());
    // The station by the one name the strip, the tooltip and the notifications use.
    const QString station = StationDisplayName(target_.ChosenStationName(), player.StationName());
    now.track = DescribeTrack(station, player.Title());
    now.volume = std::clamp(player.Volume(), 0, 100);
    now.has_neighbour = HasNeighbourStation(target_.StationCount(), target_.SelectedStation());
    return now;
}

const MprisService::Snapshot& MprisService::Refresh() {
    Snapshot now;
    try {
        now = Read();
    } catch (const std::exception& error) {
        // The main window reports the same failed read through its own handler;
        // the bus keeps the last values.
        qCWarning(lcMpris, "cannot read the player: %s", qPrintable(MessageOf(error)));
        return published_;
    }

    QVariantMap changed;
    if (now.status != published_.status) {
        changed.insert(QStringLiteral("PlaybackStatus"), now.status);
    }
    if (now.track != published_.track) {
        now.track_number = ++tracks_seen_;
        changed.insert(QStringLiteral("Metadata"), MetadataOf(now));
    } else {
        now.track_number = published_.track_number;
    }
    if (now.volume != published_.volume) {
        changed.insert(QStringLiteral("Volume"), now.volume / 100.0);
    }
    if (now.has_neighbour != published_.has_neighbour) {
        changed.insert(QStringLiteral("CanGoNext"), now.has_neighbour);
        changed.insert(QStringLiteral("CanGoPrevious"), now.has_neighbour);
    }
    published_ = std::move(now);
    if (!changed.isEmpty()) {
        AnnounceChanges(changed);
    }
    return published_;
}

QVariantMap MprisService::MetadataOf(const Snapshot& snapshot) const {
    QVariantMap metadata;
    if (snapshot.track.IsEmpty()) {
        metadata.insert(QStringLiteral("mpris:trackid"),
                        QVariant::fromValue(QDBusObjectPath(
                            QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"))));
        return metadata;
    }
    // A new id for every new title, so that clients see a new track.
    metadata.insert(QStringLiteral("mpris:trackid"),
                    QVariant::fromValue(QDBusObjectPath(
                        QStringLiteral("/kavroradio/track/%1").arg(snapshot.track_number))));
    metadata.insert(QStringLiteral("xesam:title"), snapshot.track.title);
    if (!snapshot.track.artists.isEmpty()) {
        metadata.insert(QStringLiteral("xesam:artist"), snapshot.track.artists);
    }
    if (!snapshot.track.album.isEmpty()) {
        metadata.insert(QStringLiteral("xesam:album"), snapshot.track.album);
    }
    return metadata;
}

void MprisService::AnnounceChanges(const QVariantMap& changed) const {
    if (service_name_.isEmpty()) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << QLatin1String(kPlayerInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

QString MprisService::PlaybackStatus() {
    return Refresh().status;
}

QVariantMap MprisService::Metadata() {
    return MetadataOf(Refresh());
}

double MprisService::Volume() {
    return Refresh().volume / 100.0;
}

bool MprisService::HasNeighbour() {
    return Refresh().has_neighbour;
}

void MprisService::SetVolume(double volume) {
    if (std::isnan(volume)) {
        return;
    }
    const int level = static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0));
    RunHandler([&] { target_.SetVolumeLevel(level); });
    Refresh();
}

void MprisService::RunAfterAnswer(std::function<void()> handler) {
    // The caller (a media-key daemon, dbus-send) waits for the answer, which goes
    // out when the call returns: an error box shown from inside the call would hold
    // it until the user closed the box.
    QTimer::singleShot(0, this, [this, handler = std::move(handler)] {
        RunHandler(handler);
        Refresh();
    });
}

void MprisService::Play() {
    RunAfterAnswer([this] { target_.Play(); });
}

void MprisService::Pause() {
    // No pause is offered, yet whatever still asks for one (a call coming in, the
    // headphones pulled out) wants the sound to end: it stops, and Play resumes.
    Stop();
}

void MprisService::PlayPause() {
    // The media key of every desktop: without a pause it stops and plays again.
    if (Refresh().status == QLatin1String("Playing")) {
        Stop();
    } else {
        Play();
    }
}

void MprisService::Stop() {
    RunAfterAnswer([this] { target_.Stop(); });
}

void MprisService::Next() {
    RunAfterAnswer([this] { target_.PlayNeighbour(+1); });
}

void MprisService::Previous() {
    RunAfterAnswer([this] { target_.PlayNeighbour(-1); });
}

void MprisService::Raise() {
    RunAfterAnswer([this] { target_.Raise(); });
}

void MprisService::Quit() {
    RunAfterAnswer([this] { target_.Quit(); });
}

}  // namespace kavro

#include "mpris.moc"
