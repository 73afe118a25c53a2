/*
 * Checks the slider model. LayOutForResize derives the travel span, track, hit band and thumb
 * place from the control's size and value. LayOutForPaint refreshes the geometry but leaves
 * thumb_pos where it is. The Write functions validate and store values and range limits, and
 * TrackPointer turns a point inside the hit band into a value while the left button is held. Most
 * cases trace a 74 x 19 control whose travel runs from 11 to 63, so a value v sits at 11 + round(v
 * * 52 / 100). Each rejected call is checked to leave the state equal to a copy taken before it.
 */
#include "core/slider_state.h"

#include <functional>

#include <gtest/gtest.h>

#include "slider_printers.h"

namespace kavro {
namespace {

// The volume slider as the main window has it: 74 x 19, range 0..100.
constexpr QSize kVolumeSize{74, 19};

// Builds the state in the order the widget sees it: a resize sets the travel span, the value write
// places the thumb on it, then a paint layout gives the thumb rectangle. It uses EXPECT_TRUE
// because gtest's fatal ASSERT macros only compile in functions returning void.
SliderState VolumeSlider(int value) {
    SliderState state;
    LayOutForResize(state, kVolumeSize);
    EXPECT_TRUE(WriteValue(state, value));
    LayOutForPaint(state, kVolumeSize);
    return state;
}

// A default state has an empty hit band, so no point counts as a drag, whatever size is passed,
// and the state stays equal to its copy.
TEST(SliderState, FreshStateIgnoresMovesUntilLaidOut) {
    SliderState state;
    EXPECT_EQ(state.minimum, 0);
    EXPECT_EQ(state.maximum, 100);
    EXPECT_EQ(state.value, 0);
    EXPECT_EQ(state.hit_rect, SliderRect{});
    const SliderState before = state;
    for (QPoint point : {QPoint(0, 0), QPoint(11, 8), QPoint(75, 12)}) {
        EXPECT_FALSE(TrackPointer(state, {150, 24}, true, point));
    }
    EXPECT_EQ(state, before);
}

// Travel runs from 11 to 63 (74 - 11), a span of 52, so value 50 lands at 11 + 26 = 37. The hit
// band spans the travel in x and rows 1 to 18 in y, and the thumb is 12 wide around its place.
TEST(SliderState, VolumeSliderLayout) {
    SliderState state;
    LayOutForResize(state, kVolumeSize);
    EXPECT_EQ(state.travel_start, 11);
    EXPECT_EQ(state.travel_end, 63);
    EXPECT_EQ(state.track_rect, (SliderRect{11, 6, 63, 13}));
    EXPECT_EQ(state.hit_rect, (SliderRect{11, 1, 63, 18}));
    for (auto [value, thumb_pos] : {std::pair{0, 11}, {50, 37}, {100, 63}}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(WriteValue(state, value));
        EXPECT_EQ(state.thumb_pos, thumb_pos);
        LayOutForPaint(state, kVolumeSize);
        EXPECT_EQ(state.thumb_rect,
                  (SliderRect{thumb_pos - 6, 1, thumb_pos + 6, 18}));  // picture at (pos - 6, 1)
    }
}

TEST(SliderState, VolumeSliderDrags) {
    // Each drag starts from value 20, whose thumb is at 11 + round(10.4) = 21, so a refused move
    // shows as an unchanged state. A drag maps x through (x - 11) * 100 / 52: x 62 gives 5100 / 52
    // = 98.08, so 98 is the highest a drag reaches. x 63 and y 18 fail because the band's right
    // and bottom edges lie outside it.
    const struct {
        const char* name;
        QPoint point;
        bool left_held;
        bool counts;
        int value;
    } cases[] = {
        {"x 11 is the minimum", {11, 8}, true, true, 0},
        {"x 37", {37, 8}, true, true, 50},
        {"x 62 is the largest value a drag gives", {62, 8}, true, true, 98},
        {"x 63 lies outside the band", {63, 8}, true, false, 20},
        {"x 10 lies outside the band", {10, 8}, true, false, 20},
        {"y 0 lies above the band", {37, 0}, true, false, 20},
        {"y 1 is its top row", {37, 1}, true, true, 50},
        {"y 17, below the panel's visible part, is its bottom row", {37, 17}, true, true, 50},
        {"y 18 lies below the band", {37, 18}, true, false, 20},
        {"left button not held", {37, 8}, false, false, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SliderState state = VolumeSlider(20);
        const SliderState before = state;
        // On success the thumb sits at the pointer's own x, not at the rounded value's place, and
        // its rectangle is what CalcThumbRect gives for that x.
        EXPECT_EQ(TrackPointer(state, kVolumeSize, c.left_held, c.point), c.counts);
        if (c.counts) {
            EXPECT_EQ(state.value, c.value);
            EXPECT_EQ(state.thumb_pos, c.point.x());
            EXPECT_EQ(state.thumb_rect,
                      CalcThumbRect(SliderOrientation::Horizontal, 74, 19, c.point.x()));
        } else {
            EXPECT_EQ(state, before);
        }
    }
}

// A drag leaves thumb_pos at the pointer; only LayOutForResize or a value write puts it back on
// the value's place.
TEST(SliderState, ThumbFollowsThePointerUntilTheNextWriteOrResize) {
    // 26 wide, range 0..2: x 12 gives 0.5, which rounds to 0, whose place is 11.
    const QSize size{26, 24};
    SliderState state;
    ASSERT_TRUE(WriteMaximum(state, 2));
    LayOutForResize(state, size);
    ASSERT_TRUE(TrackPointer(state, size, true, {12, 12}));
    EXPECT_EQ(state.value, 0);
    EXPECT_EQ(state.thumb_pos, 12);
    EXPECT_EQ(state.thumb_rect, (SliderRect{6, 4, 18, 20}));

    LayOutForPaint(state, size);
    EXPECT_EQ(state.thumb_pos, 12) << "painting never moves the thumb";
    // The resize recomputes the place from value 0, moving the thumb from 12 back to 11.
    LayOutForResize(state, size);
    EXPECT_EQ(state.thumb_pos, 11);

    // x 14 gives 3 / 4 * 2 = 1.5, which the test expects to give 2. Writing that same value 2
    // still moves the thumb from 14 to its place, 15.
    ASSERT_TRUE(TrackPointer(state, size, true, {14, 12}));
    EXPECT_EQ(state.value, 2);
    ASSERT_TRUE(WriteValue(state, 2));
    EXPECT_EQ(state.thumb_pos, 15);
}

TEST(SliderState, Writes) {
    using Write = std::function<bool(SliderState&)>;
    // Each case starts from value 80 in 0..100. Writes are refused when the value falls outside
    // the range, or when the limits would become equal or cross. Accepted range writes clamp the
    // value into the new range and place the thumb again. Maximum 200 keeps 80 at 11 + round(0.4 *
    // 52) = 32, and Minimum -100 gives 11 + round(0.9 * 52) = 58.
    const struct {
        const char* name;
        Write write;
        bool accepted;
        int minimum = 0, maximum = 0, value = 0, thumb_pos = 0;
    } cases[] = {
        {"Value 101", [](SliderState& s) { return WriteValue(s, 101); }, false},
        {"Value -1", [](SliderState& s) { return WriteValue(s, -1); }, false},
        {"Minimum 100, equal to Maximum", [](SliderState& s) { return WriteMinimum(s, 100); },
         false},
        {"Minimum 101", [](SliderState& s) { return WriteMinimum(s, 101); }, false},
        {"Maximum 0, equal to Minimum", [](SliderState& s) { return WriteMaximum(s, 0); }, false},
        {"Maximum -5", [](SliderState& s) { return WriteMaximum(s, -5); }, false},
        {"Value 100", [](SliderState& s) { return WriteValue(s, 100); }, true, 0, 100, 100, 63},
        {"Value 80 again places the thumb anew", [](SliderState& s) { return WriteValue(s, 80); },
         true, 0, 100, 80, 53},
        {"Maximum 50 pulls Value down", [](SliderState& s) { return WriteMaximum(s, 50); }, true, 0,
         50, 50, 63},
        {"Maximum 200 keeps Value", [](SliderState& s) { return WriteMaximum(s, 200); }, true, 0,
         200, 80, 32},
        {"Minimum 90 pulls Value up", [](SliderState& s) { return WriteMinimum(s, 90); }, true, 90,
         100, 90, 11},
        {"Minimum -100 keeps Value", [](SliderState& s) { return WriteMinimum(s, -100); }, true,
         -100, 100, 80, 58},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SliderState state = VolumeSlider(80);
        // As a drag leaves it: off the value's own place (53), so that a
        // recomputed thumb shows even where the value stays.
        state.thumb_pos = 52;
        const SliderState before = state;
        // A refused write must not even reset thumb_pos from the dragged 52.
        EXPECT_EQ(c.write(state), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(state, before);
            continue;
        }
        EXPECT_EQ(state.minimum, c.minimum);
        EXPECT_EQ(state.maximum, c.maximum);
        EXPECT_EQ(state.value, c.value);
        EXPECT_EQ(state.thumb_pos, c.thumb_pos);
    }
}

// Width 22 puts travel start and end both at 11. Every value therefore places the thumb there, and
// the hit band has no width, so no point in or around the control counts.
TEST(SliderState, TwentyTwoWideControlHasNoHitBand) {
    const QSize size{22, 19};
    SliderState state;
    LayOutForResize(state, size);
    EXPECT_EQ(state.travel_start, 11);
    EXPECT_EQ(state.travel_end, 11);
    for (int value : {0, 50, 100}) {
        ASSERT_TRUE(WriteValue(state, value));
        EXPECT_EQ(state.thumb_pos, 11);
    }
    const SliderState before = state;
    for (int x = -2; x < 24; ++x) {
        for (int y = 0; y < 19; ++y) {
            EXPECT_FALSE(TrackPointer(state, size, true, {x, y})) << x << ", " << y;
        }
    }
    EXPECT_EQ(state, before);
}

// At 100 x 100 the horizontal travel is 11..89 and the vertical one 13..87. A paint layout takes
// on the new axis geometry but keeps thumb_pos, so the thumb is drawn at the old coordinate until
// a resize recomputes it. The vertical thumb spans 34 - 8 to 34 + 8.
TEST(SliderState, OrientationTakesEffectAtTheNextLayout) {
    const QSize size{100, 100};
    SliderState state;
    LayOutForResize(state, size);
    ASSERT_TRUE(WriteValue(state, 30));
    ASSERT_EQ(state.thumb_pos, 34);  // 11 + Round(0.3 * 78)

    state.orientation = SliderOrientation::Vertical;
    LayOutForPaint(state, size);
    EXPECT_EQ(state.travel_start, 13);
    EXPECT_EQ(state.travel_end, 87);
    EXPECT_EQ(state.hit_rect, (SliderRect{44, 13, 56, 87}));
    EXPECT_EQ(state.thumb_pos, 34) << "the old coordinate, now on the vertical axis";
    EXPECT_EQ(state.thumb_rect, (SliderRect{44, 26, 56, 42}));

    LayOutForResize(state, size);
    EXPECT_EQ(state.thumb_pos, 35);  // 13 + Round(0.3 * 74)

    ASSERT_TRUE(TrackPointer(state, size, true, {50, 13}));
    EXPECT_EQ(state.value, 0) << "vertical: the minimum at the top";
    EXPECT_EQ(state.thumb_pos, 13);
}

TEST(SliderState, MoveBeforeTheLayoutCatchesUpKeepsTheValueInRange) {
    // The hit band still lies across the old, horizontal axis; the vertical
    // coordinate 5 is above the old travel start 11 and would map to -12.
    SliderState state = VolumeSlider(50);
    state.orientation = SliderOrientation::Vertical;
    // The hit test still uses the stored horizontal band, and (20, 5) lies inside it. The value is
    // clamped to the minimum, while thumb_pos takes the raw coordinate 5.
    ASSERT_TRUE(TrackPointer(state, kVolumeSize, true, {20, 5}));
    EXPECT_EQ(state.value, 0);
    EXPECT_EQ(state.thumb_pos, 5);
}

}  // namespace
}  // namespace kavro
