#include "desktop/tray_icon.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTextDocument>
#include <QWidget>

#include "core/status_display.h"
#include "desktop/x11_window_state.h"

namespace kavro {

namespace {

// Qt picks its D-Bus item over an XEmbed window once per process, when its first
// tray icon is made, by asking the watcher this question through the watcher's
// introspection data. Asked the same way just before our icon is made, the answer
// tells which of the two Qt took.
bool StatusNotifierHostRegistered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    const QString watcher_name = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusInterface watcher(watcher_name, QStringLiteral("/StatusNotifierWatcher"), watcher_name,
                           bus);
    return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

std::function<bool()>& HostProbe() {
    static std::function<bool()> probe;
    return probe;
}

bool IsX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool SystemTrayPossible() {
    return IsX11() || QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace

int FrameForIndex(int index, int frame_count) {
    if (frame_count <= 0) {
        return -1;
    }
    return std::clamp(index, 0, frame_count - 1);
}

int NextFrame(int frame, int frame_count) {
    if (frame_count <= 0) {
        return -1;
    }
    return frame + 1 >= frame_count || frame < 0 ? 0 : frame + 1;
}

QString HintPassedOn(const QString& hint) {
    if (hint.size() <= kHintLimit) {
        return hint;
    }
    qsizetype length = kHintLimit;
    if (hint.at(length - 1).isHighSurrogate()) {
        --length;
    }
    return hint.left(length);
}

QString HintForHost(TrayHost host, const QString& hint) {
    const QString passed_on = HintPassedOn(hint);
    switch (host) {
        case TrayHost::XEmbed:
            // Qt shows it as a tooltip of its own, which takes anything that looks
            // like markup for markup.
            return UnwrappedTooltip(passed_on);
        case TrayHost::StatusNotifierItem:
            // Hosts may render a subset of HTML in the item's tooltip.
            return passed_on.toHtmlEscaped();
        case TrayHost::None:
            break;
    }
    return passed_on;
}

bool ActivationRunsDefaultItem(TrayHost, QSystemTrayIcon::ActivationReason reason) {
    // A StatusNotifierItem host reports a left click as a single activation and
    // never a double-click: the click itself is the icon's one action there.
    return reason == QSystemTrayIcon::DoubleClick;
}

bool ActivationIsClick(QSystemTrayIcon::ActivationReason reason) {
    return reason == QSystemTrayIcon::Trigger;
}

QList<QIcon> LoadTrayFrames() {
    QList<QIcon> frames;
    for (int frame = 0; frame < 3; ++frame) {
        QIcon icon;
        for (const int size : kTrayFrameSizes) {
            // The 16-pixel frames keep the names they always had.
            icon.addFile(size == 16
                             ? QStringLiteral(":/icons/tray-frame-%1.png").arg(frame)
                             : QStringLiteral(":/icons/tray-frame-%1-%2.png").arg(frame).arg(size),
                         QSize(size, size));
        }
        frames.append(icon);
    }
    return frames;
}

QIcon LoadProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128}) {
        icon.addFile(QStringLiteral(":/icons/kavro-radio-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

TrayIcon::TrayIcon(QWidget& owner)
    : QObject(&owner),
      owner_(owner),
      system_tray_possible_(SystemTrayPossible()),
      status_notifier_host_(system_tray_possible_ && StatusNotifierHostRegistered()) {
    cycle_timer_.setInterval(cycle_interval_);
    connect(&cycle_timer_, &QTimer::timeout, this, &TrayIcon::AdvanceFrame);
    connect(&tray_, &QSystemTrayIcon::activated, this, &TrayIcon::HandleActivation);
    owner_.installEventFilter(this);
}

TrayIcon::~TrayIcon() {
    owner_.removeEventFilter(this);
}

QIcon TrayIcon::Icon() const {
    return tray_.icon();
}

void TrayIcon::SetIconList(QList<QIcon> frames) {
    frames_ = std::move(frames);
    index_ = 0;
    ShowFrame();
}

void TrayIcon::SetIconIndex(int index) {
    index_ = index;
    ShowFrame();
}

void TrayIcon::SetHint(const QString& hint) {
    hint_ = hint;
    tray_.setToolTip(HintForHost(host_, hint_));
}

void TrayIcon::SetCycleInterval(int milliseconds) {
    cycle_interval_ = std::max(milliseconds, kMinimumCycleInterval);
    cycle_timer_.setInterval(cycle_interval_);
}

void TrayIcon::SetCycleIcons(bool on) {
    if (on == cycle_icons_) {
        return;
    }
    cycle_icons_ = on;
    if (on) {
        index_ = 0;
        ShowFrame();
        cycle_timer_.start();
    } else {
        cycle_timer_.stop();
    }
}

void TrayIcon::AdvanceFrame() {
    if (frames_.isEmpty()) {
        return;
    }
    index_ = NextFrame(ShownFrame(), static_cast<int>(frames_.size()));
    ShowFrame();
}

void TrayIcon::SetPopupMenu(QMenu* menu) {
    menu_ = menu;
    tray_.setContextMenu(menu);
}

void TrayIcon::SetIconVisible(bool visible) {
    icon_visible_ = visible;
    // Qt's X11 tray watches for a tray manager even when none runs yet, so the
    // icon is handed over whenever X11 is there. Elsewhere without a tray (the
    // offscreen platform) only our own state changes.
    if (system_tray_possible_) {
        tray_.setVisible(visible);
    }
    host_ = DetectHost();
    tray_.setToolTip(HintForHost(host_, hint_));
}

void TrayIcon::SetHostProbe(std::function<bool()> probe) {
    HostProbe() = std::move(probe);
}

bool TrayIcon::HostPresent() const {
    if (HostProbe()) {
        return HostProbe()();
    }
    if (!icon_visible_) {
        return false;
    }
    // Asked each time: trays come and go with the desktop's panel, and Qt's own
    // isSystemTrayAvailable() answers once for the whole run. The question is put
    // to the kind of tray Qt chose for our icon when it made it.
    if (status_notifier_host_) {
        return StatusNotifierHostRegistered();
    }
    if (IsX11()) {
        return XEmbedTrayManagerPresent();
    }
    // The offscreen platform has no desktop at all: the icon's state stands in for
    // a tray, as everywhere else in this class.
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

void TrayIcon::HideTaskbarButton() {
    if (!owner_.isVisible()) {
        return;
    }
    taskbar_button_hidden_ = true;
    if (IsX11()) {
        AskToSkipTaskbar(owner_);
    }
}

void TrayIcon::HandleActivation(QSystemTrayIcon::ActivationReason reason) {
    if (ActivationIsClick(reason)) {
        Q_EMIT Clicked();
    }
    if (!ActivationRunsDefaultItem(host_, reason) || menu_ == nullptr) {
        return;
    }
    QAction* item = menu_->defaultAction();
    if (item != nullptr && item->isEnabled()) {
        item->trigger();
    }
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &owner_ && event->type() == QEvent::Show) {
        // After the handler that showed the window: it may restore the window state
        // next, and a minimised window must stay minimised.
        QMetaObject::invokeMethod(this, &TrayIcon::BringOwnerForward, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void TrayIcon::ShowFrame() {
    const int frame = ShownFrame();
    tray_.setIcon(frame < 0 ? QIcon() : frames_.at(frame));
    if (frame >= 0) {
        Q_EMIT FrameShown(frame);
    }
}

TrayHost TrayIcon::DetectHost() const {
    if (!system_tray_possible_ || !icon_visible_) {
        return TrayHost::None;
    }
    if (status_notifier_host_) {
        return TrayHost::StatusNotifierItem;
    }
    return IsX11() ? TrayHost::XEmbed : TrayHost::None;
}

void TrayIcon::BringOwnerForward() {
    if (owner_.isVisible() && !owner_.isMinimized()) {
        owner_.raise();
        owner_.activateWindow();
    }
}

}  // namespace kavro
