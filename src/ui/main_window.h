// The main window: the 264 x 20 strip, painted from one skin with invisible hot
// zones over its buttons. Owns the volume slider, the tray icon and the picker,
// and drives the player it is given. UI thread only.
#pragma once

#include <functional>
#include <optional>

#include <QUrl>
#include <QWidget>

#include "core/player_control.h"
#include "core/snapping.h"
#include "net/http_client.h"
#include "ui/station_list_loading.h"
#include "ui/tray_menu.h"

class QLabel;
class QMenu;
class QAction;
class QTimer;

namespace kavro {

class HotZone;
class PlayerControl;
class RecentSongsWindow;
class RecordingControls;
class SleepTimer;
class SongLog;
class TrayIcon;
class StationPicker;
class StationSession;
class BitmapSlider;
class WindowDrag;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kClientSize{264, 20};
    // Where the status text is drawn, within the skin's display box.
    static constexpr QRect kStatusTextBox{178, 3, 66, 12};

    // Creates the window with its children, then the hidden station picker.
    MainWindow(PlayerControl& player, QUrl station_list_address, HttpSettings http = {});

    // Handlers, named after what the user did or what happens.
    void SetUpWindow();
    void FirstActivation();
    void PrepareToClose();
    void HandleKey(int key, Qt::KeyboardModifiers modifiers);
    void PlayClicked();
    void StopClicked();
    void ChooseStationClicked();
    void MinimiseToTray();
    void GripPressed(Qt::MouseButton button, QPoint cursor);
    void GripDoubleClicked();
    void PlayerStatusChanged();
    void VolumeSliderMoved(int value);
    void ShowFromTray();
    // A single click on the tray icon: hides a strip on show into the tray, and
    // brings back one that is not.
    void ToggleFromTray();
    void ResetPosition();
    void OpenHomePage();
    // Ctrl+C and the status menu's copy item: the title now playing as
    // "Artist - Title", or the station's name when the stream names no song.
    void CopyTitle();
    // A song of the recently-played menu, newest first.
    void CopyRecentSong(int index);
    // The recently-played menus' last item: the window with every song kept.
    void ShowAllSongs();
    void SongNotificationsSwitched(bool on);
    void PlayLastStationSwitched(bool on);
    // The sleep timer's submenu: counts `minutes` down, 0 switches it off.
    void SleepTimerChosen(int minutes);
    void SleepTimerChanged();
    // A step of the fade: the player plays a share of the slider's volume.
    void SleepTimerFaded();
    // The count's end: the station stops.
    void SleepTimerRanOut();
    // A right-click on the status text.
    void StatusMenuRequested(QPoint position);
    // A title or station reached the strip: a new song goes into the history.
    void TitleChanged();

    // The moving window's three steps: the press on the grip, the move's start,
    // and each proposed position.
    void BeginMove(QPoint cursor);
    QRect CorrectMove(const QRect& proposed, QPoint cursor);

    // The one way the program ends, whatever asked for it (the close zone or key,
    // the tray's quit item, the desktop's media controls, the window manager, a
    // signal): PrepareToClose, then the quit request.
    void CloseWindow();
    // The last step of the first activation: the slider shows the player's volume.
    void SyncVolume();
    // The tray's station-list item: asks for a list and loads it; a list that
    // is shown is kept as the user's setting.
    void ChooseStationList();
    // Loads the stations of another list, after the one loading if any. A list
    // that cannot be read, or holds no station, leaves the stations shown before
    // (after its message); the program goes on. Before the first activation the
    // address simply replaces the one it will load. `decided` hears the outcome
    // once it is known, also when a later list takes this one's place before it loads.
    void ReloadStationList(const QUrl& address, StationListDecided decided = {});
    void VolumeStepDown();
    void VolumeStepUp();
    // The mouse wheel over the strip: a volume step for each notch.
    void WheelTurned(QPoint angle_delta);
    // Sets the volume from outside the strip (the desktop's media controls) the way
    // an arrow key does: the slider first, then the player.
    void SetVolumeLevel(int volume);
    // The status display's tooltip follows what the player plays.
    void UpdateNowPlaying();
    // The recently-played menu follows the history.
    void UpdateRecentSongs();

    // The strip's parts, for the program's wiring and for tests.
    PlayerControl& Player() { return player_; }
    // The stations and the chosen one, which the desktop's media controls drive.
    StationSession* Session() const { return session_; }
    StationPicker* Picker() const { return station_picker_; }
    QLabel* StatusLabel() const { return status_label_; }
    HotZone* PlayZone() const { return play_zone_; }
    HotZone* StopZone() const { return stop_zone_; }
    HotZone* EjectZone() const { return eject_zone_; }
    HotZone* MinimiseZone() const { return minimise_zone_; }
    HotZone* CloseZone() const { return close_zone_; }
    HotZone* GripZone() const { return grip_zone_; }
    QWidget* VolumePanel() const { return volume_panel_; }
    BitmapSlider* VolumeSlider() const { return volume_slider_; }
    TrayIcon* Tray() const { return tray_icon_; }
    kavro::TrayMenu* TrayMenu() const { return tray_menu_; }
    QAction* ShowAction() const;
    QAction* TrayPlayAction() const;
    QAction* TrayStopAction() const;
    QAction* ResetPositionAction() const;
    QAction* HomePageAction() const;
    QAction* ExitAction() const;
    QMenu* RecentSongsMenu() const;
    QMenu* SleepTimerMenu() const;
    QAction* ShowAllSongsAction() const;
    // Made when first asked for.
    RecentSongsWindow* SongsWindow() const { return songs_window_; }
    SleepTimer* Sleep() const { return sleep_timer_; }
    QAction* SongNotificationsAction() const;
    QAction* PlayLastStationAction() const;
    QMenu* StatusMenu() const { return status_menu_; }
    QAction* CopyTitleAction() const { return copy_title_action_; }
    QAction* RecordAction() const;
    QWidget* RecordingMarkWidget() const;
    SongLog* Songs() const { return song_log_; }
    // Recorded when a move of the window begins.
    const DragStart& MoveStart() const { return drag_start_; }

Q_SIGNALS:
    // The first activation's work is done, its list shown or given up (tests and the
    // start-up figure wait on it).
    void ActivationHandled();
    // The player's volume was written (slider, keys, outside controls); the
    // desktop's media controls follow it.
    void VolumeChanged(int volume);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateChildren();
    void CreateTray();
    void CreateStatusMenu();
    // The station as the user knows it: the name chosen in the picker, else the
    // stream's own.
    QString StationName() const;
    // What the next start restores: where the strip stands and the volume (the
    // session keeps the station).
    void RememberPlace();
    void RememberVolume();
    // The session chooses the station of the last run in the new list.
    void RestoreLastStation();
    // Where the strip first appears: where it was left, whole on a screen; else
    // centred on the desktop.
    QPoint StartPosition() const;
    // The slider's tooltip names the volume as a number; `pop_up` shows it at once.
    void ShowVolumeLevel(bool pop_up);
    // The tray's hint: the program's name, and what it records.
    void UpdateTrayHint();
    // The hint's line for the sleep timer: how long is left; empty while it is off.
    QString SleepTimerHint() const;
    void BindEvents();
    // A list's load is over: the player follows the list shown, and the first
    // activation's work ends.
    void StationListLoaded(const QUrl& address, StationListLoadMode mode,
                           const StationListLoad& load);

    PlayerControl& player_;
    QUrl station_list_address_;
    WindowDrag* drag_ = nullptr;
    bool shown_once_ = false;
    bool activated_ = false;
    bool list_load_started_ = false;
    StationListLoader* list_loader_ = nullptr;
    // Who waits for the outcome of the list that the first activation loads.
    StationListDecided start_list_decided_;

    StationSession* session_ = nullptr;
    StationPicker* station_picker_ = nullptr;
    QLabel* skin_ = nullptr;
    QLabel* status_label_ = nullptr;
    HotZone* play_zone_ = nullptr;
    HotZone* stop_zone_ = nullptr;
    HotZone* eject_zone_ = nullptr;
    HotZone* minimise_zone_ = nullptr;
    HotZone* close_zone_ = nullptr;
    HotZone* grip_zone_ = nullptr;
    QWidget* volume_panel_ = nullptr;
    BitmapSlider* volume_slider_ = nullptr;
    TrayIcon* tray_icon_ = nullptr;
    kavro::TrayMenu* tray_menu_ = nullptr;
    RecentSongsWindow* songs_window_ = nullptr;
    SleepTimer* sleep_timer_ = nullptr;
    // Whether a fade has turned the player down from the slider's volume.
    bool sleep_faded_ = false;
    QMenu* status_menu_ = nullptr;
    QAction* copy_title_action_ = nullptr;
    RecordingControls* recording_ = nullptr;
    SongLog* song_log_ = nullptr;

    DragStart drag_start_;
    // The part of a wheel notch turned so far (touchpads send small steps).
    int wheel_rest_ = 0;
    QTimer* volume_save_timer_ = nullptr;
};

}  // namespace kavro
