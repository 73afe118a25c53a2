/*
 * Tests the slider's integer geometry: the thumb's travel, the track and hit bands, the thumb box,
 * mapping between values and positions, and tiling the background bitmap. Rectangles are left,
 * top, right, bottom with right and bottom outside. Most cases use the volume slider's 74 × 19 and
 * the control's constructed 150 × 24, and the value mapping is checked out to the whole int range.
 */
#include "core/slider_geometry.h"

#include <limits>

#include <gtest/gtest.h>

#include "slider_printers.h"

namespace kavro {
namespace {

constexpr auto kH = SliderOrientation::Horizontal;
constexpr auto kV = SliderOrientation::Vertical;
// Used to check the value mapping where max − min does not fit in an int.
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();

// Every row fits start = thumb/2 + 5 along the axis and end = length − start: 12 gives 11 and 74 −
// 11 = 63, 15 gives 12 and 62, and a length under 22 puts end before start.
TEST(CalcTravel, Cases) {
    const struct {
        const char* name;
        SliderOrientation orientation;
        int width, height, thumb_width, thumb_height;
        SliderTravel expected;
    } cases[] = {
        {"volume slider 74 x 19", kH, 74, 19, 12, 16, {11, 63}},
        {"control as constructed, 150 x 24", kH, 150, 24, 12, 16, {11, 139}},
        {"22 wide: no travel at all", kH, 22, 19, 12, 16, {11, 11}},
        {"narrower than the margins", kH, 10, 19, 12, 16, {11, -1}},
        {"odd thumb width rounds toward zero", kH, 74, 19, 15, 16, {12, 62}},
        {"vertical uses height and thumb height", kV, 24, 150, 12, 16, {13, 137}},
        {"vertical on the volume slider's size", kV, 74, 19, 12, 16, {13, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CalcTravel(c.orientation, c.width, c.height, c.thumb_width, c.thumb_height),
                  c.expected);
    }
}

// Across the axis the track runs from (size − track)/2 to size minus that, so 19 gives 6..13, and
// the hit band widens it by (thumb − track)/2 on each side, 6 − 5 = 1 to 13 + 5 = 18. A thumb of 3
// makes that −1, so the band shrinks to 7..12.
TEST(CalcTrackRectAndHitRect, Cases) {
    const struct {
        const char* name;
        SliderOrientation orientation;
        int width, height, start, end;
        int thumb_width, thumb_height, track_height;
        SliderRect track, hit;
    } cases[] = {
        {"volume slider", kH, 74, 19, 11, 63, 12, 16, 6, {11, 6, 63, 13}, {11, 1, 63, 18}},
        {"control as constructed",
         kH,
         150,
         24,
         11,
         139,
         12,
         16,
         6,
         {11, 9, 139, 15},
         {11, 4, 139, 20}},
        {"even spare height", kH, 74, 20, 11, 63, 12, 16, 6, {11, 7, 63, 13}, {11, 2, 63, 18}},
        // (3 - 6) div 2 is -1: rounding toward zero, not down.
        {"lower than the track", kH, 74, 3, 11, 63, 12, 16, 6, {11, -1, 63, 4}, {11, -6, 63, 9}},
        {"vertical", kV, 24, 150, 13, 137, 12, 16, 6, {9, 13, 15, 137}, {6, 13, 18, 137}},
        {"vertical narrower than the track",
         kV,
         5,
         150,
         13,
         137,
         12,
         16,
         6,
         {0, 13, 5, 137},
         {-3, 13, 8, 137}},
        {"thumb thinner than the track shrinks the band",
         kH,
         74,
         19,
         11,
         63,
         12,
         3,
         6,
         {11, 6, 63, 13},
         {11, 7, 63, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SliderRect track =
            CalcTrackRect(c.orientation, c.width, c.height, c.start, c.end, c.track_height);
        EXPECT_EQ(track, c.track);
        EXPECT_EQ(CalcHitRect(c.orientation, track, c.thumb_width, c.thumb_height, c.track_height),
                  c.hit);
    }
}

// The box is pos ± 6 along the axis and, across it, (size − 16)/2 to size minus that: at 37 on 74
// × 19 that is 31..43 by 1..18.
TEST(CalcThumbRect, IsTwelveBySixteenAroundThePosition) {
    const struct {
        const char* name;
        SliderOrientation orientation;
        int width, height, thumb_pos;
        SliderRect expected;
    } cases[] = {
        {"volume slider at 50", kH, 74, 19, 37, {31, 1, 43, 18}},
        {"volume slider at 0", kH, 74, 19, 11, {5, 1, 17, 18}},
        {"volume slider at 100", kH, 74, 19, 63, {57, 1, 69, 18}},
        {"control as constructed", kH, 150, 24, 75, {69, 4, 81, 20}},
        {"one row lower than the box: (15 - 16) div 2 is 0", kH, 74, 15, 37, {31, 0, 43, 15}},
        {"vertical", kV, 24, 150, 75, {6, 67, 18, 83}},
        {"vertical, one column narrower than the box", kV, 11, 150, 75, {0, 67, 11, 83}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CalcThumbRect(c.orientation, c.width, c.height, c.thumb_pos), c.expected);
    }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    const struct {
        long double x;
        long double expected;
    } cases[] = {
        {0.5L, 0.0L},    {1.5L, 2.0L},      {2.5L, 2.0L},   {3.5L, 4.0L},
        {-0.5L, 0.0L},   {-1.5L, -2.0L},    {-2.5L, -2.0L}, {2.4999L, 2.0L},
        {2.5001L, 3.0L}, {-2.5001L, -3.0L}, {7.0L, 7.0L},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.x));
        EXPECT_EQ(RoundHalfEven(c.x), c.expected);
    }
}

// Expected values follow start + RoundHalfEven((value − min) / (max − min) × (end − start)):
// volume 50 is 0.5 × 52 = 26, at 37. Over the whole int range 2^31 / (2^32 − 1) × 52 is just above
// 26, so zero still lands on 37, and max − min must be formed without int overflow.
TEST(PosFromValue, Cases) {
    const struct {
        const char* name;
        int value, min, max, start, end;
        int expected;
    } cases[] = {
        {"volume 0", 0, 0, 100, 11, 63, 11},
        {"volume 50", 50, 0, 100, 11, 63, 37},
        {"volume 100", 100, 0, 100, 11, 63, 63},
        {"volume 1: 0.52 rounds to 1", 1, 0, 100, 11, 63, 12},
        {"24 wide, 0..4, value 1: 0.5 to 0", 1, 0, 4, 11, 13, 11},
        {"24 wide, 0..4, value 2", 2, 0, 4, 11, 13, 12},
        {"24 wide, 0..4, value 3: 1.5 to 2", 3, 0, 4, 11, 13, 13},
        {"22 wide, value 0", 0, 0, 100, 11, 11, 11},
        {"22 wide, value 50", 50, 0, 100, 11, 11, 11},
        {"22 wide, value 100", 100, 0, 100, 11, 11, 11},
        {"narrower than the margins puts the maximum left of the minimum", 100, 0, 100, 11, -1, -1},
        {"range across zero", 0, -50, 50, 11, 63, 37},
        // 3 / 10 at extended precision lies just above 0.3, so 28.5 exactly
        // becomes a little more and rounds up; the product first would give 28.
        {"quotient first at extended precision, up", 3, 0, 10, 0, 95, 29},
        // Likewise 7 / 12 lies just below, so 31.5 rounds down instead of to 32.
        {"quotient first at extended precision, down", 7, 0, 12, 0, 54, 31},
        {"whole int range, minimum", kIntMin, kIntMin, kIntMax, 11, 63, 11},
        {"whole int range, maximum", kIntMax, kIntMin, kIntMax, 11, 63, 63},
        {"whole int range, zero", 0, kIntMin, kIntMax, 11, 63, 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PosFromValue(c.value, c.min, c.max, c.start, c.end), c.expected);
    }
}

// The reverse, min + RoundHalfEven((pos − start) / (end − start) × (max − min)): at 12, 1/52 × 100
// = 1.92 gives 2. Over the whole int range 26/52 × (2^32 − 1) is 2147483647.5, whose even
// neighbour 2^31 plus INT_MIN gives 0.
TEST(ValueFromPos, Cases) {
    const struct {
        const char* name;
        int pos, min, max, start, end;
        int expected;
    } cases[] = {
        {"volume at 11", 11, 0, 100, 11, 63, 0},
        {"volume at 12: 1.92", 12, 0, 100, 11, 63, 2},
        {"volume at 24: exactly a quarter", 24, 0, 100, 11, 63, 25},
        {"volume at 37", 37, 0, 100, 11, 63, 50},
        {"volume at 62, the largest a drag reaches", 62, 0, 100, 11, 63, 98},
        {"26 wide, 0..2, at 11", 11, 0, 2, 11, 15, 0},
        {"26 wide, 0..2, at 12: 0.5 to 0", 12, 0, 2, 11, 15, 0},
        {"26 wide, 0..2, at 13", 13, 0, 2, 11, 15, 1},
        {"26 wide, 0..2, at 14: 1.5 to 2", 14, 0, 2, 11, 15, 2},
        {"minimum added after the product", 37, 10, 20, 11, 63, 15},
        {"negative half to even", 12, -100, -98, 11, 15, -100},
        {"negative half to even, other side", 14, -100, -98, 11, 15, -98},
        // 59 / 200 at extended precision lies just below 0.295, so 29.5 rounds
        // down; exact arithmetic or double precision would give 30.
        {"quotient first at extended precision", 70, 0, 100, 11, 211, 29},
        {"whole int range", 37, kIntMin, kIntMax, 11, 63, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ValueFromPos(c.pos, c.min, c.max, c.start, c.end), c.expected);
    }
}

// Each count is the whole tiles that fit plus one: 74 / 71 = 1 and 19 / 15 = 1 give 2 by 2, and
// 142 / 71 = 2 gives 3 even though it fits exactly. A bitmap with no width or height gives no
// tiles at all.
TEST(CalcTiles, OneMoreRowAndColumnThanFitWhole) {
    const struct {
        const char* name;
        int client_width, client_height, bitmap_width, bitmap_height;
        TileGrid expected;
    } cases[] = {
        {"volume slider with its 71 x 15 back", 74, 19, 71, 15, {2, 2}},
        {"exact multiples still get one more", 142, 30, 71, 15, {3, 3}},
        {"client smaller than the bitmap", 10, 10, 71, 15, {1, 1}},
        {"control as constructed", 150, 24, 71, 15, {2, 3}},
        {"bitmap without width", 74, 19, 0, 15, {0, 0}},
        {"bitmap without height", 74, 19, 71, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CalcTiles(c.client_width, c.client_height, c.bitmap_width, c.bitmap_height),
                  c.expected);
    }
}

TEST(TileOrigins, RowByRowFromTheTopLeft) {
    // The origins step by the bitmap's size, columns within a row, one for each tile CalcTiles
    // counts.
    EXPECT_EQ(TileOrigins(74, 19, 71, 15),
              (std::vector<QPoint>{{0, 0}, {71, 0}, {0, 15}, {71, 15}}));
    EXPECT_EQ(TileOrigins(150, 24, 71, 15),
              (std::vector<QPoint>{{0, 0}, {71, 0}, {142, 0}, {0, 15}, {71, 15}, {142, 15}}));
    EXPECT_TRUE(TileOrigins(74, 19, 0, 0).empty());
}

TEST(SliderRect, RightAndBottomEdgesLieOutside) {
    const SliderRect hit{11, 1, 63, 18};
    EXPECT_TRUE(hit.Contains({11, 1}));
    EXPECT_TRUE(hit.Contains({62, 17}));
    EXPECT_FALSE(hit.Contains({63, 10}));
    EXPECT_FALSE(hit.Contains({30, 18}));
    EXPECT_FALSE(hit.Contains({10, 10}));
    EXPECT_FALSE(hit.Contains({30, 0}));
    // A rectangle of no width contains no point.
    EXPECT_FALSE((SliderRect{11, 1, 11, 18}.Contains({11, 5})));
    EXPECT_EQ(hit.ToQRect(), QRect(11, 1, 52, 17));
    // QRect keeps width and height, 52 × 17, and its right() is left + width − 1, so the exclusive
    // edge 63 reads as 62 there.
    EXPECT_EQ(hit.ToQRect().right(), 62);
}

}  // namespace
}  // namespace kavro
