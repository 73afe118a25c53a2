// Where the strip goes: pure geometry over plain values.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kavro {

// The top-left corner that centres a window on the desktop: each coordinate is
// (desktop - window) / 2 rounded toward zero, and never negative.
QPoint CentredPosition(QSize desktop, QSize window);

// Where a window goes so that the whole of it lies on one of `areas` (the
// screens' work areas). A window already whole on one stays; any other is moved
// the least way onto the area nearest its centre, the one holding the centre
// first. A window larger than its area keeps that area's left or top edge.
// With no areas at all the window stays where it is.
QPoint KeepWholeOnScreen(const QRect& window, const QList<QRect>& areas);

}  // namespace kavro
