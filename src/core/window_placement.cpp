/*
 * Pure placement arithmetic: centring on a desktop, and pulling a window onto the work area
 * nearest its centre, each axis clamped on its own.
 */
#include "core/window_placement.h"

#include <algorithm>

namespace kavro {

QPoint CentredPosition(QSize desktop, QSize window) {
    // C++ integer division rounds toward zero, as the placement rule asks.
    const int left = (desktop.width() - window.width()) / 2;
    const int top = (desktop.height() - window.height()) / 2;
    // The difference is negative when the window is larger: desktop width 800 and window 1000 give
    // -100, which becomes 0.
    return {std::max(left, 0), std::max(top, 0)};
}

namespace {

// How far a point lies outside a rectangle, as the sum of both axes; 0 inside.
int DistanceOutside(QPoint point, const QRect& area) {
    // QRect::right() is the last pixel column inside, so a point on it counts as inside; the zero
    // term keeps the inside case at 0.
    const int dx = std::max({area.left() - point.x(), 0, point.x() - area.right()});
    const int dy = std::max({area.top() - point.y(), 0, point.y() - area.bottom()});
    return dx + dy;
}

int Pulled(int start, int length, int area_start, int area_length) {
    if (length >= area_length) {
        return area_start;
    }
    // For example, start 900, length 300 and an area from 0, 1000 long, give at most 700, so 700.
    return std::clamp(start, area_start, area_start + area_length - length);
}

}  // namespace

QPoint KeepWholeOnScreen(const QRect& window, const QList<QRect>& areas) {
    const QRect* nearest = nullptr;
    int nearest_distance = 0;
    for (const QRect& area : areas) {
        if (area.contains(window)) {
            return window.topLeft();
        }
        const int distance = DistanceOutside(window.center(), area);
        // Strict less-than: on a tie the earlier area in the list stays nearest.
        if (nearest == nullptr || distance < nearest_distance) {
            nearest = &area;
            nearest_distance = distance;
        }
    }
    if (nearest == nullptr) {
        return window.topLeft();
    }
    return {Pulled(window.left(), window.width(), nearest->left(), nearest->width()),
            Pulled(window.top(), window.height(), nearest->top(), nearest->height())};
}

}  // namespace kavro
