// Where the strip goes: pure geometry over plain values.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kavro {

// The top-left corner that centres a window on the desktop: each coordinate is
// (desktop - window) / 2 rounded toward zero, and never negative.
QPoint CentredPosition(QSize desktop, QSize window);

// The top-left corner that centres a dialog on a monitor. A negative result is
// raised to 0 on the primary monitor only: other monitors may lie at negative
// coordinates.
QPoint CentredOnMonitor(const QRect& monitor, QSize dialog, bool primary);

}  // namespace kavro
