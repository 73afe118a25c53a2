/*
 * Sends the X11 requests that Qt has no call for. One is a client message asking the window
 * manager to keep a window off the taskbar. Another edits a withdrawn window's WM_HINTS and
 * _NET_WM_STATE so that it maps un-iconified. The last checks whether any screen's tray selection
 * has an owner. Each function first takes the XCB connection from Qt's X11 native interface and
 * returns early when there is none, so off X11 they do nothing. Atoms are interned on every call
 * through a blocking round trip, and each reply is released through XcbReply.
 */
#include "desktop/x11_window_state.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QList>
#include <QWidget>

namespace kavro {

namespace {

// Holds a reply that XCB allocated with malloc, so that std::free releases it on every return
// path, the early returns included.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Interns with only-if-exists set to 0, so the server creates the atom when it lacks one, and
// waits for the reply. A failed request gives a null reply, which becomes XCB_ATOM_NONE; every
// caller treats that as a reason to stop.
xcb_atom_t InternAtom(xcb_connection_t* connection, std::string_view name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

// EWMH: a mapped window asks the window manager to change its state; setting the
// property ourselves would be overwritten. Without a window manager there is no
// taskbar, and the message goes unheard.
void AskToSkipTaskbar(QWidget& window) {
    // Null when Qt runs on a platform other than xcb.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    // winId() creates the native window if it does not exist yet, so the id is usable even before
    // the first show.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip_taskbar = InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    // The geometry is fetched only for its root field, since the EWMH message must go to the root
    // window of the window's screen.
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    if (state == XCB_ATOM_NONE || skip_taskbar == XCB_ATOM_NONE || !geometry) {
        return;
    }
    // EWMH _NET_WM_STATE action 1 means add (0 is remove, 2 toggle), and source indication 1 names
    // a normal application as the sender.
    constexpr std::uint32_t kAdd = 1;
    constexpr std::uint32_t kFromApplication = 1;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes data32 the five 32-bit fields the window manager reads; data32[2] is the
    // unused second property, and data32[4] stays zero from the value initialisation.
    message.format = 32;
    message.window = id;
    message.type = state;
    message.data.data32[0] = kAdd;
    message.data.data32[1] = skip_taskbar;
    message.data.data32[2] = 0;
    message.data.data32[3] = kFromApplication;
    // The message goes to the root with the substructure redirect and notify masks that EWMH
    // requires, so the window manager selecting them on the root receives it; propagate is 0.
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // xcb_send_event only queues the request, and the flush sends it now rather than at Qt's next
    // flush.
    xcb_flush(connection);
}

void ForgetHiddenState(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Only a withdrawn window is touched; a visible one is already mapped, so its initial state no
    // longer matters.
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
    // At least three fields (12 bytes) are needed to reach flags and initial_state. A missing
    // property comes back with format 0 and is left alone.
    if (hints && hints->format == 32 && xcb_get_property_value_length(hints.get()) >= 3 * 4) {
        // Bit 1 of the flags field is StateHint, meaning initial_state is set; ICCCM's NormalState
        // is 1, and IconicState is 3.
        constexpr std::uint32_t kStateHint = 1U << 1;
        constexpr std::uint32_t kNormalState = 1;
        const int length = xcb_get_property_value_length(hints.get()) / 4;
        const auto* fields = static_cast<const std::uint32_t*>(xcb_get_property_value(hints.get()));
        // The fields are copied into a writable list, and the whole hint is written back with only
        // initial_state changed, so input, icon and group fields survive.
        QList<std::uint32_t> normal(fields, fields + length);
        // Example: flags 0x3 with initial_state 3 is rewritten to initial_state 1; a hint already
        // at 1, or one without the StateHint bit, is not written.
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
        // A WM_HINTS change made above still needs this flush, even when the state atoms are
        // unavailable.
        xcb_flush(connection);
        return;
    }
    // Reads at most 64 atoms of the window's state list.
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr),
        &std::free);
    // No state property, or one of an unexpected type, leaves nothing to remove.
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM) {
        xcb_flush(connection);
        return;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count =
        xcb_get_property_value_length(reply.get()) / static_cast<int>(sizeof(xcb_atom_t));
    // Every other state is kept in order, and each occurrence of the hidden atom is dropped,
    // duplicates included.
    QList<xcb_atom_t> kept;
    for (int i = 0; i < count; ++i) {
        if (atoms[i] != hidden) {
            kept.append(atoms[i]);
        }
    }
    // Written back only when something was removed; for example, [ABOVE, HIDDEN] with count 2
    // becomes [ABOVE] of size 1.
    if (kept.size() != count) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(kept.size()), kept.constData());
    }
    xcb_flush(connection);
}

bool XEmbedTrayManagerPresent() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    // There is one selection per screen of the connection's setup, named by the screen's index,
    // and the first owned one gives true.
    const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
    for (int screen = 0; screen < screens; ++screen) {
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
        // Interning creates an absent atom, so the name existing proves nothing; only the
        // selection's owner decides.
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

}  // namespace kavro
