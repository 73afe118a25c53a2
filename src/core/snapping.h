// Moving the strip by its grip: the offset and work area recorded when the move
// begins, the rectangle each pointer move proposes, and the edge snapping that
// corrects it. Pure geometry over plain values, no window involved.
#pragma once

#include <QPoint>
#include <QRect>

namespace kavro {

// A screen rectangle as (left, top, right, bottom) whose right and bottom edges
// lie outside it: right = left + width. QRect's right() is inclusive, so the
// conversions below are the only place the two meet.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static ScreenRect FromQRect(const QRect& rect) {
        return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    QPoint TopLeft() const { return {left, top}; }

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Snapping starts below this distance from an edge and lets go above it.
inline constexpr int kSnapDistance = 30;

// What a move records when it begins; every move overwrites both.
struct DragStart {
    QPoint offset;         // cursor minus the window's top-left corner
    ScreenRect work_area;  // the primary screen's work area
};

DragStart BeginDrag(QPoint cursor, QPoint window_top_left, const ScreenRect& work_area);

// Where the window would go if it simply followed the cursor at the recorded
// offset, at its current size.
ScreenRect ProposeMovingRect(QPoint cursor, QPoint drag_offset, int width, int height);

// Steps 1 to 4: the left, top, right and bottom edges of the work area, in that
// order, each pulling the window flush when it is closer than kSnapDistance.
// Each step moves both edges of its axis, so the size never changes, and a later
// step sees what the earlier ones did (right wins over left, bottom over top).
ScreenRect SnapToWorkAreaEdges(ScreenRect proposed, int width, int height,
                               const ScreenRect& work_area);

// Steps 5 and 6: an axis on which the window stands more than kSnapDistance away
// from where the cursor would hold it jumps back to the cursor's place.
ScreenRect ReleaseTowardCursor(ScreenRect snapped, int width, int height, QPoint drag_offset,
                               QPoint cursor);

// The correction of one proposed rectangle: both of the above, in order. width
// and height are the window's own size, not the proposal's.
ScreenRect SnapMovingRect(const ScreenRect& proposed, int width, int height,
                          const ScreenRect& drag_work_area, QPoint drag_offset, QPoint cursor);

}  // namespace kavro
