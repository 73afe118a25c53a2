// What the desktop's media controls read and ask for: the stations, the chosen one
// and the player, and what the strip does for them. The station session below the
// windows implements it, so that the media controls reach neither the windows nor
// their library. UI thread only.
#pragma once

#include <functional>

#include <QString>

class QObject;

namespace kavro {

class PlayerControl;

class MediaControlsTarget {
public:
    virtual ~MediaControlsTarget() = default;

    // The player the strip drives.
    virtual PlayerControl& Player() = 0;
    // The list name of the station last handed to the player.
    virtual QString ChosenStationName() const = 0;
    // The stations in the list, and the selected one's row (-1 for none).
    virtual int StationCount() const = 0;
    virtual int SelectedStation() const = 0;
    // Calls `changed` in `receiver`'s context whenever the volume, the station list
    // or its selection changes.
    virtual void WatchChanges(QObject& receiver, std::function<void()> changed) = 0;

    // Each does what the user's click or key on the strip would.
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Plays the station `step` places on in the list, wrapping round.
    virtual void PlayNeighbour(int step) = 0;
    virtual void SetVolumeLevel(int volume) = 0;
    // Shows the strip as the tray's show item does.
    virtual void Raise() = 0;
    // Ends the program as the tray's quit item does.
    virtual void Quit() = 0;

protected:
    MediaControlsTarget() = default;
    MediaControlsTarget(const MediaControlsTarget&) = default;
    MediaControlsTarget& operator=(const MediaControlsTarget&) = default;
};

}  // namespace kavro
