/*
 * Tests window snapping for a 264 x 20 strip dragged across a 1280 x 994 work area and held at a
 * cursor offset of (5, 10). SnapMovingRect pulls each edge of the proposed rectangle onto a
 * work-area edge lying fewer than 30 pixels away on either side. Right wins over left and bottom
 * over top. It then lets go of an axis when the cursor's own place for the window is more than 30
 * pixels from the snapped one. BeginDrag records the offset and work area a drag keeps, and
 * ProposeMovingRect places the strip at the cursor minus that offset.
 */
#include "core/snapping.h"

#include <ostream>

#include <gtest/gtest.h>

namespace kavro {

// Lets gtest print ScreenRect values as (left, top, right, bottom) in failure messages. It sits in
// kavro, outside the anonymous namespace, so argument-dependent lookup finds it.
void PrintTo(const ScreenRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

constexpr int kWidth = 264;
constexpr int kHeight = 20;
constexpr ScreenRect kWorkArea{0, 0, 1280, 994};
const QPoint kOffset(5, 10);

// A strip whose top-left corner is at (left, top).
ScreenRect Strip(int left, int top) {
    return {left, top, left + kWidth, top + kHeight};
}

// Where the cursor stands when it holds the window at the recorded offset.
QPoint HoldingCursor(const ScreenRect& r) {
    return QPoint(r.left, r.top) + kOffset;
}

// The cursor is part of each case because the release step compares the cursor's corner, cursor
// minus kOffset, with the snapped one.
struct SnapCase {
    const char* name;
    ScreenRect work_area;
    ScreenRect proposed;
    QPoint cursor;
    ScreenRect expected;
};

void ExpectSnaps(const SnapCase& c) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SnapMovingRect(c.proposed, kWidth, kHeight, c.work_area, kOffset, c.cursor),
              c.expected);
}

TEST(SnapMovingRect, EachEdgeSnapsBelowThirtyFromEitherSide) {
    // 29 pulls and 30 stays, whether the window edge is inside or beyond the area. The right edge
    // snaps the strip's left to 1280 - 264 = 1016, and the bottom edge snaps its top to 994 - 20 =
    // 974.
    const SnapCase cases[] = {
        {"left 29 inside", kWorkArea, Strip(29, 500), {34, 510}, Strip(0, 500)},
        {"left 30 inside stays", kWorkArea, Strip(30, 500), {35, 510}, Strip(30, 500)},
        {"left 29 beyond", kWorkArea, Strip(-29, 500), HoldingCursor(Strip(-29, 500)),
         Strip(0, 500)},
        {"left 30 beyond stays", kWorkArea, Strip(-30, 500), HoldingCursor(Strip(-30, 500)),
         Strip(-30, 500)},
        {"top 29 inside", kWorkArea, Strip(500, 29), HoldingCursor(Strip(500, 29)), Strip(500, 0)},
        {"top 30 inside stays", kWorkArea, Strip(500, 30), HoldingCursor(Strip(500, 30)),
         Strip(500, 30)},
        {"top 29 beyond", kWorkArea, Strip(500, -29), HoldingCursor(Strip(500, -29)),
         Strip(500, 0)},
        {"top 30 beyond stays", kWorkArea, Strip(500, -30), HoldingCursor(Strip(500, -30)),
         Strip(500, -30)},
        {"right 29 inside", kWorkArea, Strip(1251 - kWidth, 500),
         HoldingCursor(Strip(1251 - kWidth, 500)), Strip(1016, 500)},
        {"right 30 inside stays", kWorkArea, Strip(1250 - kWidth, 500),
         HoldingCursor(Strip(1250 - kWidth, 500)), Strip(1250 - kWidth, 500)},
        {"right 29 beyond", kWorkArea, Strip(1309 - kWidth, 500),
         HoldingCursor(Strip(1309 - kWidth, 500)), Strip(1016, 500)},
        {"right 30 beyond stays", kWorkArea, Strip(1310 - kWidth, 500),
         HoldingCursor(Strip(1310 - kWidth, 500)), Strip(1310 - kWidth, 500)},
        {"bottom 29 inside", kWorkArea, Strip(500, 965 - kHeight),
         HoldingCursor(Strip(500, 965 - kHeight)), Strip(500, 974)},
        {"bottom 30 inside stays", kWorkArea, Strip(500, 964 - kHeight),
         HoldingCursor(Strip(500, 964 - kHeight)), Strip(500, 964 - kHeight)},
        {"bottom 29 beyond", kWorkArea, Strip(500, 1023 - kHeight),
         HoldingCursor(Strip(500, 1023 - kHeight)), Strip(500, 974)},
        {"bottom 30 beyond stays", kWorkArea, Strip(500, 1024 - kHeight),
         HoldingCursor(Strip(500, 1024 - kHeight)), Strip(500, 1024 - kHeight)},
        {"top-left corner", kWorkArea, Strip(10, 10), {15, 20}, Strip(0, 0)},
        {"bottom-right corner", kWorkArea, Strip(1000, 960), HoldingCursor(Strip(1000, 960)),
         Strip(1016, 974)},
        {"middle of the area untouched", kWorkArea, Strip(500, 500), HoldingCursor(Strip(500, 500)),
         Strip(500, 500)},
    };
    for (const auto& c : cases) {
        ExpectSnaps(c);
    }
}

TEST(SnapMovingRect, LaterEdgesWinAndTheSizeComesFromTheWindow) {
    // The size comes from kWidth and kHeight, not the proposal, so the 28-wide proposal still
    // snaps as a 264-wide strip. In the last case the top snaps 20 down to the work area's own top
    // at 30.
    const SnapCase cases[] = {
        // Left snaps to 0, then the right edge, 10 away, pulls it to 10.
        {"area 10 wider: right wins over left",
         {0, 0, 274, 994},
         Strip(5, 500),
         {10, 510},
         Strip(10, 500)},
        {"area 10 taller: bottom wins over top",
         {0, 0, 1280, 30},
         Strip(100, 5),
         {105, 15},
         Strip(100, 10)},
        // Left snaps to 0..264; the right edge is 64 beyond the area and does not pull.
        {"window wider than the area, near left",
         {0, 0, 200, 994},
         Strip(10, 500),
         {15, 510},
         Strip(0, 500)},
        // Left is 60 beyond and does not pull; the right edge is 4 beyond and does.
        {"window wider than the area, near right",
         {0, 0, 200, 994},
         Strip(-60, 500),
         {-55, 510},
         Strip(-64, 500)},
        {"proposal of another width", kWorkArea, {12, 500, 40, 520}, {17, 510}, Strip(0, 500)},
        {"work area left of and above the origin, left and top",
         {-1920, -100, -640, 980},
         Strip(-1900, -80),
         HoldingCursor(Strip(-1900, -80)),
         Strip(-1920, -100)},
        {"work area left of and above the origin, right and bottom",
         {-1920, -100, -640, 980},
         Strip(-620 - kWidth, 990 - kHeight),
         HoldingCursor(Strip(-620 - kWidth, 990 - kHeight)),
         Strip(-640 - kWidth, 980 - kHeight)},
        {"work area below a top panel",
         {0, 30, 1280, 1024},
         Strip(600, 10),
         {605, 20},
         Strip(600, 30)},
    };
    for (const auto& c : cases) {
        ExpectSnaps(c);
    }
}

TEST(SnapMovingRect, AnAxisLetsGoWhenTheCursorIsMoreThanThirtyAway) {
    // The cursor's corner is the cursor minus (5, 10). A snapped left of 0 holds while the
    // cursor's x is within 30 of 5, and beyond that the window goes to cursor - 5. Each axis
    // decides on its own: cursor y 953 puts the corner at 943, 31 from the snapped 974, so it lets
    // go.
    const SnapCase cases[] = {
        {"dx 30 holds at the left edge", kWorkArea, Strip(0, 500), {35, 510}, Strip(0, 500)},
        {"dx 31 lets go", kWorkArea, Strip(0, 500), {36, 510}, Strip(31, 500)},
        {"dx -30 holds", kWorkArea, Strip(0, 500), {-25, 510}, Strip(0, 500)},
        {"dx -31 lets go", kWorkArea, Strip(0, 500), {-26, 510}, Strip(-31, 500)},
        {"dy 31 lets go", kWorkArea, Strip(500, 0), {505, 41}, Strip(500, 31)},
        {"dy -31 lets go", kWorkArea, Strip(500, 974), {505, 953}, Strip(500, 943)},
        // Snapped into the corner, the cursor 41 off in x only: x lets go, y holds.
        {"only the far axis lets go", kWorkArea, Strip(10, 10), {46, 20}, Strip(41, 0)},
        // A proposal in open space is set to the cursor's place even without a snap.
        {"unsnapped, cursor far off", kWorkArea, Strip(500, 500), {600, 600}, Strip(595, 590)},
    };
    for (const auto& c : cases) {
        ExpectSnaps(c);
    }
}

TEST(SnapMovingRect, EdgeStepsAloneKeepTheSnapWhenTheCursorIsUnknown) {
    // Without a cursor reading only the edge steps run; their correction stands.
    EXPECT_EQ(SnapToWorkAreaEdges(Strip(10, 10), kWidth, kHeight, kWorkArea), Strip(0, 0));
    // The release step alone, given the snapped corner and cursor (46, 20), frees x to 41 and
    // keeps y at 0, as the combined call did in the earlier corner case.
    EXPECT_EQ(ReleaseTowardCursor(Strip(0, 0), kWidth, kHeight, kOffset, {46, 20}), Strip(41, 0));
}

TEST(ManualMove, CursorDraggedTowardTheLeftEdgeSnapsAndLetsGo) {
    // The grip is pressed at (600, 510) on a strip whose corner is at (595, 500).
    const DragStart start = BeginDrag({600, 510}, {595, 500}, kWorkArea);
    // The offset is the press point minus the window corner: (600, 510) - (595, 500) = (5, 10).
    EXPECT_EQ(start.offset, kOffset);
    EXPECT_EQ(start.work_area, kWorkArea);

    const struct {
        int cursor_x;
        int left;
    } steps[] = {
        {100, 95}, {35, 30},   {34, 0},      {20, 0}, {5, 0},
        {-24, 0},  {-25, -30}, {-100, -105}, {4, 0},  {35, 30},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.cursor_x);
        const QPoint cursor(step.cursor_x, 510);
        const ScreenRect proposed = ProposeMovingRect(cursor, start.offset, kWidth, kHeight);
        EXPECT_EQ(proposed, Strip(step.cursor_x - 5, 500));
        EXPECT_EQ(SnapMovingRect(proposed, kWidth, kHeight, start.work_area, start.offset, cursor),
                  Strip(step.left, 500));
    }
}

// ScreenRect keeps right and bottom one past the last pixel, 29 + 264 = 293, unlike
// QRect::right(), which is left + width - 1. Converting both ways keeps the same pixels.
TEST(ScreenRect, RightAndBottomLieOutside) {
    const QRect strip(29, 500, 264, 20);
    const ScreenRect r = ScreenRect::FromQRect(strip);
    EXPECT_EQ(r, (ScreenRect{29, 500, 293, 520}));
    EXPECT_EQ(r.ToQRect(), strip);
}

}  // namespace
}  // namespace kavro
