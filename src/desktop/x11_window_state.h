// What the program asks of an X11 window manager and tray directly, where Qt has
// no call for it: the taskbar button, the state a withdrawn window is mapped in,
// and whether a tray manager is there. Each does nothing off X11. UI thread only.
#pragma once

class QWidget;

namespace kavro {

// Asks the window manager to leave `window`'s button off the taskbar
// (_NET_WM_STATE_SKIP_TASKBAR); the window stays mapped, on top and in place.
void AskToSkipTaskbar(QWidget& window);

// Before a withdrawn window is shown again: takes away what an earlier
// iconification left on it, the _NET_WM_STATE_HIDDEN a window manager may leave
// and the iconic initial state in WM_HINTS that Qt leaves when the user restored
// the window through the window manager. Qt only adds to the one and reads
// neither when it maps a window, so the window manager would map it iconified
// again. Does nothing for a visible window.
void ForgetHiddenState(QWidget& window);

// Whether a tray manager owns the selection _NET_SYSTEM_TRAY_S<screen> of any screen.
bool XEmbedTrayManagerPresent();

}  // namespace kavro
