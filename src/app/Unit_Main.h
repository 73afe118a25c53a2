// The main window: the 264 x 20 strip, painted from one skin with invisible hot
// zones over its buttons. Owns the volume slider, the tray icon and the picker,
// and drives the player it is given. UI thread only.
#pragma once

#include <optional>

#include <QUrl>
#include <QWidget>

#include "app/snapping.h"
#include "platform/http_client.h"
#include "stations/station_list_loading.h"

class QLabel;
class QMenu;
class QAction;

namespace kavro {

class HotZone;
class PlayerControl;
class TrayIcon;
class TfrmSelectBrodcast;
class TqelTracker;
class WindowDrag;

class TfrmMain : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kClientSize{264, 20};

    // Creates the window with its children, then the hidden station picker.
    TfrmMain(PlayerControl& player, QUrl station_list_address, HttpClient http = HttpClient());

    // Handlers, named after the control and the event they handle.
    void FormCreate();
    void FormActivate();
    void FormClose();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void BoxPlayClick();
    void BoxStopClick();
    void pbEjectClick();
    void pbMinimizeClick();
    void pbCloseClick();
    void pbDragMouseDown(Qt::MouseButton button, QPoint cursor);
    void pbDragDblClick();
    void mpStatusChange();
    void TrkVolChangedValue(int NewValue);
    void N1Click();
    void N5Click();
    void HomePage1Click();
    void N3Click();

    // The moving window's three steps: the press on the grip, the move's start,
    // and each proposed position.
    void WMNCLButtonPress(QPoint cursor);
    QRect WMMoving(const QRect& proposed, QPoint cursor);

    // The close operation: FormClose, then the quit request.
    void CloseWindow();
    // The last step of the first activation: the slider shows the player's volume.
    void SyncVolume();
    // The tray's station-list item: asks for a list and loads it; a list that
    // could be read is kept as the user's setting.
    void ChooseStationList();
    // Loads the stations of another list now. A list that cannot be read leaves
    // the stations shown before (after its message); the program goes on. Before
    // the first activation the address simply replaces the one it will load.
    void ReloadStationList(const QUrl& address);
    void VolumeStepDown();
    void VolumeStepUp();
    // Sets the volume from outside the strip (the desktop's media controls) the way
    // an arrow key does: the slider first, then the player.
    void SetVolumeLevel(int volume);
    // The status display's tooltip follows what the player plays.
    void UpdateNowPlaying();

    PlayerControl& mp;
    TfrmSelectBrodcast* frmSelectBrodcast = nullptr;
    QLabel* imgMain = nullptr;
    QLabel* lbStat = nullptr;
    HotZone* BoxPlay = nullptr;
    HotZone* BoxStop = nullptr;
    HotZone* pbEject = nullptr;
    HotZone* pbMinimize = nullptr;
    HotZone* pbClose = nullptr;
    HotZone* pbDrag = nullptr;
    QWidget* pnVol = nullptr;
    TqelTracker* TrkVol = nullptr;
    TrayIcon* CoolTrayIcon = nullptr;
    QMenu* TrayPopup = nullptr;
    QAction* N1 = nullptr;
    QAction* N5 = nullptr;
    QAction* HomePage1 = nullptr;
    QAction* N3 = nullptr;

    // Recorded when a move of the window begins.
    DragStart drag_start;

Q_SIGNALS:
    // The first activation's work is done (tests and the start-up figure wait on it).
    void ActivationHandled();
    // The player's volume was written (slider, keys, outside controls); the
    // desktop's media controls follow it.
    void VolumeChanged(int volume);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateChildren();
    void CreateTray();
    void BindEvents();
    StationListLoad LoadStations(const QUrl& address, StationListLoadMode mode);
    // Loads another list in place of the one shown; the program goes on whatever it holds.
    StationListLoad ShowStationList(const QUrl& address);

    QUrl station_list_address_;
    HttpClient http_;
    WindowDrag* drag_ = nullptr;
    bool shown_once_ = false;
    bool activated_ = false;
    QAction* station_list_action_ = nullptr;
    bool list_load_started_ = false;
    bool loading_list_ = false;
    // A list asked for while another was loading, loaded once that one is done.
    std::optional<QUrl> pending_list_;
};

}  // namespace kavro
