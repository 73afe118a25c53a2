// The notification-area icon: frames, hint, popup menu and the cycling animation
// over QSystemTrayIcon, and the owner window's taskbar button. UI thread only.
//
// Under a platform without a tray (offscreen) every property keeps its value all
// the same, so the program's handlers and tests read the same state either way.
#pragma once

#include <functional>

#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

class QWidget;

namespace kavro {

// The kind of tray that shows the icon; it decides what an activation means.
enum class TrayHost {
    // No tray: a platform without one, or the icon is not shown.
    None,
    // An X11 tray manager embeds our own window: clicks and double-clicks arrive as such.
    XEmbed,
    // A StatusNotifierItem host over D-Bus: a left click is one activation, never a
    // double-click.
    StatusNotifierItem,
};

inline constexpr int kHintLimit = 127;
inline constexpr int kDefaultCycleInterval = 500;
// A shorter period would keep the event loop spinning for an animation nobody can see.
inline constexpr int kMinimumCycleInterval = 10;

// The frame shown for an icon index: the last frame for an index past it, the first
// for a negative one, -1 when there are no frames.
int FrameForIndex(int index, int frame_count);
// The frame after `frame` in the cycle: the first again after the last.
int NextFrame(int frame, int frame_count);
// The part of a hint handed to the desktop: at most kHintLimit characters, never
// half of a surrogate pair.
QString HintPassedOn(const QString& hint);
// The hint as handed to the tray `host`: HintPassedOn, in the form that host shows
// as plain text whatever characters it holds.
QString HintForHost(TrayHost host, const QString& hint);
// Whether an activation of the icon runs the menu's default item: a double-click,
// which only an XEmbed tray reports.
bool ActivationRunsDefaultItem(TrayHost host, QSystemTrayIcon::ActivationReason reason);
// Whether an activation is a single left click on the icon: the first press of an
// XEmbed double-click is one as well, and a StatusNotifierItem host sends nothing else.
bool ActivationIsClick(QSystemTrayIcon::ActivationReason reason);

// The sizes the tray frames are drawn for: the usual panel heights at 1x, and 16
// at 2x. A tray asking for another size gets the nearest one larger, scaled down.
inline constexpr int kTrayFrameSizes[] = {16, 22, 24, 32};

// The artwork built into the program: the three animation frames (no wave, one
// wave, two waves), each drawn at every kTrayFrameSizes, and the program icon in
// all its sizes.
QList<QIcon> LoadTrayFrames();
QIcon LoadProgramIcon();

class TrayIcon : public QObject {
    Q_OBJECT

public:
    // The owner is the window that carries the program's taskbar button; the icon
    // is its child and brings it to the front whenever it is shown.
    explicit TrayIcon(QWidget& owner);
    ~TrayIcon() override;

    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Attaching a list selects its first frame.
    void SetIconList(QList<QIcon> frames);
    const QList<QIcon>& IconList() const { return frames_; }
    // The index as set; an index past the last frame shows the last one.
    void SetIconIndex(int index);
    int IconIndex() const { return index_; }
    // The frame on show, -1 without frames.
    int ShownFrame() const { return FrameForIndex(index_, static_cast<int>(frames_.size())); }
    // The picture on show.
    QIcon Icon() const;

    // The hint is kept whole; HintForHost(Host(), Hint()) is what the desktop gets.
    void SetHint(const QString& hint);
    const QString& Hint() const { return hint_; }

    void SetCycleInterval(int milliseconds);
    int CycleInterval() const { return cycle_interval_; }
    // Switching on shows the first frame at once and steps every CycleInterval;
    // switching off stops the timer and keeps the frame on show. Setting the value
    // it already has changes nothing.
    void SetCycleIcons(bool on);
    bool CycleIcons() const { return cycle_icons_; }
    // One step of the cycle. The timer calls it; tests call it in place of waiting.
    void AdvanceFrame();
    // The timer runs exactly while cycling is on.
    bool CycleTimerRunning() const { return cycle_timer_.isActive(); }

    // The menu stays the caller's; its default action (QMenu::setDefaultAction,
    // drawn bold) is what activating the icon runs.
    void SetPopupMenu(QMenu* menu);
    QMenu* PopupMenu() const { return menu_; }

    // While true the icon is in the tray; it comes back by itself when the
    // desktop's tray restarts.
    void SetIconVisible(bool visible);
    bool IconVisible() const { return icon_visible_; }

    // Takes the owner's button off the taskbar if the owner is visible; otherwise
    // does nothing. On X11 it asks the window manager for _NET_WM_STATE_SKIP_TASKBAR,
    // which keeps the window mapped, on top and in place.
    void HideTaskbarButton();
    bool TaskbarButtonHidden() const { return taskbar_button_hidden_; }

    // The tray found when the icon was last shown.
    TrayHost Host() const { return host_; }

    // Whether a tray shows the icon now, so that a window hidden into it can be
    // brought back: on X11 a tray manager owns its selection, on D-Bus the watcher
    // has a host registered. Asked anew each time; never cached.
    bool HostPresent() const;
    // Replaces the question above for every icon (tests say "no tray" with it);
    // an empty function puts the real question back.
    static void SetHostProbe(std::function<bool()> probe);

    // What an activation of the icon does: says Clicked for a single click, and runs
    // the menu's default item when the activation calls for it
    // (ActivationRunsDefaultItem) and the item is enabled.
    void HandleActivation(QSystemTrayIcon::ActivationReason reason);

    // Qt's icon as it stands; tests read what has been handed to the desktop.
    const QSystemTrayIcon& SystemIcon() const { return tray_; }

Q_SIGNALS:
    // A frame has been put on show (by the index, by switching cycling on, or by a tick).
    void FrameShown(int frame);
    // A single left click on the icon.
    void Clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowFrame();
    TrayHost DetectHost() const;
    void BringOwnerForward();

    QWidget& owner_;
    // Both settled before Qt's icon below is made.
    bool system_tray_possible_ = false;
    bool status_notifier_host_ = false;
    QSystemTrayIcon tray_;
    QTimer cycle_timer_;
    QList<QIcon> frames_;
    QPointer<QMenu> menu_;
    QString hint_;
    int index_ = 0;
    int cycle_interval_ = kDefaultCycleInterval;
    bool cycle_icons_ = false;
    bool icon_visible_ = false;
    bool taskbar_button_hidden_ = false;
    TrayHost host_ = TrayHost::None;
};

}  // namespace kavro
