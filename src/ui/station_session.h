// The stations of the run and the one chosen among them, below the windows: what
// the picker shows and the desktop's media controls read and drive. It knows the
// player and the settings, no window. UI thread only.
#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "desktop/media_controls_target.h"

namespace kavro {

class PlayerControl;
class StationListModel;

class StationSession final : public QObject, public MediaControlsTarget {
    Q_OBJECT

public:
    explicit StationSession(PlayerControl& player, QObject* parent = nullptr);

    // The stations of the list shown; list loading fills it, the picker shows it.
    StationListModel& Stations() const { return *stations_; }
    // The selected station's row, -1 for none.
    int Selected() const { return selected_; }
    void Select(int row);
    // The list name of the station last handed to the player.
    const QString& ChosenName() const { return chosen_name_; }

    // Hands the selected station's address to the player.
    void PlaySelected();
    // Play as the strip's key means it: the station remembered from the last run
    // when it is selected but not yet the player's, else the player's own.
    void Play() override;
    void Stop() override;
    // Selects the station `step` places on in the list (wrapping round) and plays it.
    void PlayNeighbour(int step) override;

    // What the next start restores: the station last handed to the player, once
    // that handing is done.
    void RememberStation();
    // Selects the station of the last run in the new list, and plays it when the
    // user asked for that.
    void RestoreLastStation();

    // What the desktop's media controls read.
    PlayerControl& Player() override { return player_; }
    QString ChosenStationName() const override { return chosen_name_; }
    int StationCount() const override;
    int SelectedStation() const override { return selected_; }
    void WatchChanges(QObject& receiver, std::function<void()> changed) override;
    // What the strip does for the media controls, asked of it by the signals below.
    void SetVolumeLevel(int volume) override { Q_EMIT VolumeAsked(volume); }
    void Raise() override { Q_EMIT RaiseAsked(); }
    void Quit() override { Q_EMIT QuitAsked(); }

Q_SIGNALS:
    void SelectionChanged(int row);
    // The strip says that the player's volume was written.
    void VolumeChanged(int volume);
    void VolumeAsked(int volume);
    void RaiseAsked();
    void QuitAsked();

private:
    PlayerControl& player_;
    StationListModel* stations_ = nullptr;
    int selected_ = -1;
    QString chosen_name_;
    // The station of the last run is selected, not yet played.
    bool restored_station_pending_ = false;
};

}  // namespace kavro
