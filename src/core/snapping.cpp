/*
 * Corrects each proposed window position in two passes, using 64-bit differences. Edge snapping
 * pulls the rectangle flush with any work-area edge nearer than kSnapDistance. The release pass
 * then moves it back to follow the cursor on any axis where the snapped place strays more than
 * kSnapDistance from the cursor's. Width and height are passed separately, so every step keeps the
 * window's size.
 */
#include "core/snapping.h"

#include <cstdint>

namespace kavro {
namespace {

// Screen coordinates come from the window system and the cursor, so sums and
// differences are taken in 64 bits: no input can make a comparison overflow.
bool WithinSnap(std::int64_t distance) {
    // Strict on both sides, and BeyondSnap is strict too, so a distance of exactly kSnapDistance
    // neither snaps nor releases.
    return -kSnapDistance < distance && distance < kSnapDistance;
}

bool BeyondSnap(std::int64_t distance) {
    return distance > kSnapDistance || distance < -kSnapDistance;
}

std::int64_t Diff(int a, int b) {
    return static_cast<std::int64_t>(a) - b;
}

}  // namespace

DragStart BeginDrag(QPoint cursor, QPoint window_top_left, const ScreenRect& work_area) {
    return {cursor - window_top_left, work_area};
}

ScreenRect ProposeMovingRect(QPoint cursor, QPoint drag_offset, int width, int height) {
    const QPoint top_left = cursor - drag_offset;
    return {top_left.x(), top_left.y(), top_left.x() + width, top_left.y() + height};
}

ScreenRect SnapToWorkAreaEdges(ScreenRect r, int width, int height, const ScreenRect& a) {
    if (WithinSnap(Diff(r.left, a.left))) {
        r.left = a.left;
        r.right = a.left + width;
    }
    if (WithinSnap(Diff(r.top, a.top))) {
        r.top = a.top;
        r.bottom = a.top + height;
    }
    if (WithinSnap(Diff(a.right, r.right))) {
        r.left = a.right - width;
        r.right = a.right;
    }
    if (WithinSnap(Diff(a.bottom, r.bottom))) {
        r.top = a.bottom - height;
        r.bottom = a.bottom;
    }
    return r;
}

ScreenRect ReleaseTowardCursor(ScreenRect r, int width, int height, QPoint drag_offset,
                               QPoint cursor) {
    // For example, with cursor x 500, offset 20 and snapped left 440: 500 - 440 - 20 = 40 exceeds
    // 30, so left returns to 480.
    if (BeyondSnap(Diff(cursor.x(), r.left) - drag_offset.x())) {
        r.left = cursor.x() - drag_offset.x();
        r.right = r.left + width;
    }
    if (BeyondSnap(Diff(cursor.y(), r.top) - drag_offset.y())) {
        r.top = cursor.y() - drag_offset.y();
        r.bottom = r.top + height;
    }
    return r;
}

ScreenRect SnapMovingRect(const ScreenRect& proposed, int width, int height,
                          const ScreenRect& drag_work_area, QPoint drag_offset, QPoint cursor) {
    const ScreenRect snapped = SnapToWorkAreaEdges(proposed, width, height, drag_work_area);
    return ReleaseTowardCursor(snapped, width, height, drag_offset, cursor);
}

}  // namespace kavro
