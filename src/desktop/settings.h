// The user's own choices, kept between runs in an INI file:
// $XDG_CONFIG_HOME/kavro-radio/kavro-radio.conf (~/.config/... when unset).
// Read and written on the UI thread.
#pragma once

#include <optional>

#include <QByteArray>
#include <QPoint>
#include <QString>

namespace kavro {

class Settings {
public:
    static QString FilePath();
    // Where recordings go: "Kavro Radio" in the user's music folder
    // ($XDG_MUSIC_DIR of user-dirs.dirs, else ~/Music).
    static QString RecordingsFolder();

    // The station list the user chose, as typed or chosen: a URL or a path.
    // Empty when none was chosen.
    QString StationList() const;
    void SetStationList(const QString& address);

    // Whether each new song is shown as a desktop notification; on until the user
    // turns it off.
    bool SongNotifications() const;
    void SetSongNotifications(bool on);

    // Where the strip stood: the screen it was on, by name, and its top-left
    // corner relative to that screen's. None before the first run ends.
    struct StripPlace {
        QString screen;
        QPoint offset;
    };
    std::optional<StripPlace> StripPlacement() const;
    void SetStripPlacement(const StripPlace& place);

    // The volume last set, 0 to 100; none when never set or unreadable.
    std::optional<int> Volume() const;
    void SetVolume(int volume);

    // The station last played, by its list name and stream address.
    struct Station {
        QString name;
        QByteArray address;
    };
    std::optional<Station> LastStation() const;
    void SetLastStation(const Station& station);

    // Whether the last station starts playing by itself at start-up; off until
    // the user turns it on.
    bool PlayLastStationAtStart() const;
    void SetPlayLastStationAtStart(bool on);
};

}  // namespace kavro
