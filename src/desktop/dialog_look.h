// The look and the place of the program's dialogs and message boxes: the strip's
// skin palette, and a place beside the strip that they belong to, never under it.
// UI thread only.
#pragma once

#include <QMargins>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace kavro {

// The skin's metal, ink and teal as a widget palette.
QPalette SkinPalette();
// Gives a dialog and its controls the skin's palette.
void ApplySkinLook(QWidget& dialog);

// The window that the dialogs belong to (the strip): they are transient for it,
// so the window manager stacks them above it although it stays on top.
void SetDialogOwner(QWidget* owner);
// The owner while it is on the screen; null when it is hidden or minimised.
QWidget* ShownDialogOwner();

// Where a window of `outer` size (its frame included) goes so that it lies whole
// inside `work_area` and clear of `owner`: centred under it, else over it, else to
// its right or left. When none of them has room, it is kept inside the work area.
QPoint BesidePosition(const QRect& owner, const QSize& outer, const QRect& work_area);

// Moves a top-level window that is about to be shown beside `owner`. Before it is
// mapped the window manager's frame is not known yet: a framed window is reckoned
// with room for a title bar and borders.
void PlaceBeside(QWidget& window, const QWidget& owner);

}  // namespace kavro
