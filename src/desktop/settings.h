// The user's own choices, kept between runs in an INI file:
// $XDG_CONFIG_HOME/kavro-radio/kavro-radio.conf (~/.config/... when unset).
// Read and written on the UI thread.
#pragma once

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
};

}  // namespace kavro
