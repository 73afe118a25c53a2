// The desktop's media controls (MPRIS 2): the player on the session bus at
// /org/mpris/MediaPlayer2, acting through the station session (handed in as a
// MediaControlsTarget) and announcing what changes. Lives on the UI thread with
// the session, which must outlive it.
#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "core/now_playing.h"
#include "desktop/media_controls_target.h"

namespace kavro {

class MprisService : public QObject {
    Q_OBJECT

public:
    static constexpr char kServiceName[] = "org.mpris.MediaPlayer2.kavroradio";
    static constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
    static constexpr char kRootInterface[] = "org.mpris.MediaPlayer2";
    static constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";

    MprisService(MediaControlsTarget& target, QObject* parent = nullptr);
    ~MprisService() override;
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;

    // Exports the object and claims the bus name; when another player holds the
    // name, a name of this process's own (kServiceName + ".instance<pid>").
    // False, with a log line only, when there is no session bus or no name: the
    // program runs on without media controls.
    bool Register();
    // The claimed name; empty until Register succeeded.
    const QString& ServiceName() const { return service_name_; }

    // What the bus interfaces read and do. The actions run after the call that
    // asked for them has been answered.
    QString PlaybackStatus();
    QVariantMap Metadata();
    double Volume();
    void SetVolume(double volume);
    // Next and Previous wrap round the list: both reach the same stations.
    bool HasNeighbour();
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Raise();
    void Quit();

private:
    struct Snapshot {
        QString status = QStringLiteral("Stopped");
        TrackInfo track;
        quint64 track_number = 0;
        int volume = 0;
        bool has_neighbour = false;
    };

    // Runs a handler once the bus call that asked for it has been answered, then
    // announces what changed.
    void RunAfterAnswer(std::function<void()> handler);
    // Reads the player and the station list as they are now.
    Snapshot Read() const;
    // Takes a fresh reading and announces on the bus whatever differs from the
    // last one, so every change a client sees is also signalled.
    const Snapshot& Refresh();
    QVariantMap MetadataOf(const Snapshot& snapshot) const;
    void AnnounceChanges(const QVariantMap& changed) const;

    MediaControlsTarget& target_;
    Snapshot published_;
    quint64 tracks_seen_ = 0;
    QString service_name_;
    bool object_registered_ = false;
};

}  // namespace kavro
