// Where the strip goes: pure geometry over plain values.
#pragma once

#include <QPoint>
#include <QSize>

namespace kavro {

// The top-left corner that centres a window on the desktop: each coordinate is
// (desktop - window) / 2 rounded toward zero, and never negative.
QPoint CentredPosition(QSize desktop, QSize window);

}  // namespace kavro
