#include "desktop/tray_icon.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <xcb/xcb.h>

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

namespace kavro {

namespace {

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t InternAtom(xcb_connection_t* connection, std::string_view name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// EWMH: a mapped window asks the window manager to change its state; setting the
// property ourselves would be overwritten. Without a window manager there is no
// taskbar, and the message goes unheard.
void AskToSkipTaskbar(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip_taskbar = InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    if (state == XCB_ATOM_NONE || skip_taskbar == XCB_ATOM_NONE || !geometry) {
        return;
    }
    constexpr std::uint32_t kAdd = 1;
    constexpr std::uint32_t kFromApplication = 1;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = state;
    message.data.data32[0] = kAdd;
    message.data.data32[1] = skip_taskbar;
    message.data.data32[2] = 0;
    message.data.data32[3] = kFromApplication;
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

}  // namespace

void ForgetHiddenState(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr || window.isVisible()) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    // ICCCM WM_HINTS: nine 32-bit fields, the third the state to map in. Qt sets
    // it to iconic when asked to minimise and leaves it so when the user restores
    // the window through the window manager.
    const XcbReply<xcb_get_property_reply_t> hints(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
            nullptr),
        &std::free);
    if (hints && hints->format == 32 && xcb_get_property_value_length(hints.get()) >= 3 * 4) {
        constexpr std::uint32_t kStateHint = 1U << 1;
        constexpr std::uint32_t kNormalState = 1;
        const int length = xcb_get_property_value_length(hints.get()) / 4;
        const auto* fields = static_cast<const std::uint32_t*>(xcb_get_property_value(hints.get()));
        QList<std::uint32_t> normal(fields, fields + length);
        if ((normal[0] & kStateHint) != 0 && normal[2] != kNormalState) {
            normal[2] = kNormalState;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS,
                                XCB_ATOM_WM_HINTS, 32, static_cast<std::uint32_t>(length),
                                normal.constData());
        }
    }
    const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t hidden = InternAtom(connection, "_NET_WM_STATE_HIDDEN");
    if (state == XCB_ATOM_NONE || hidden == XCB_ATOM_NONE) {
        xcb_flush(connection);
        return;
    }
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr),
        &std::free);
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM) {
        xcb_flush(connection);
        return;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count =
        xcb_get_property_value_length(reply.get()) / static_cast<int>(sizeof(xcb_atom_t));
    QList<xcb_atom_t> kept;
    for (int i = 0; i < count; ++i) {
        if (atoms[i] != hidden) {
            kept.append(atoms[i]);
        }
    }
    if (kept.size() != count) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(kept.size()), kept.constData());
    }
    xcb_flush(connection);
}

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

// A tray manager on X11 owns the selection _NET_SYSTEM_TRAY_S<screen>.
bool XEmbedTrayManagerPresent() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
    for (int screen = 0; screen < screens; ++screen) {
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
        const xcb_atom_t selection = InternAtom(connection, name);
        if (selection == XCB_ATOM_NONE) {
            continue;
        }
        const XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(connection,
                                          xcb_get_selection_owner(connection, selection), nullptr),
            &std::free);
        if (owner && owner->owner != XCB_WINDOW_NONE) {
            return true;
        }
    }
    return false;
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
