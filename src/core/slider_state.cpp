/*
 * Keeps a SliderState's derived fields in step with its inputs. The writers check the range and
 * then place the thumb anew from the value. The two layout calls rebuild the travel, track and hit
 * band from the client size. A pointer move does the reverse: it sets the thumb first and derives
 * the value from it. TrackPointer tests against the hit band the last layout stored, so a layout
 * must run before pointer moves count.
 */
#include "core/slider_state.h"

#include <algorithm>

namespace kavro {

namespace {

// The value maps onto travel_start ... travel_end. For example, value 50 of 0 ... 100 on travel 11
// ... 189 gives 11 + 89 = 100.
void PlaceThumb(SliderState& state) {
    state.thumb_pos = PosFromValue(state.value, state.minimum, state.maximum, state.travel_start,
                                   state.travel_end);
}

void LayOutTravelAndTrack(SliderState& state, QSize client) {
    const SliderTravel travel = CalcTravel(state.orientation, client.width(), client.height(),
                                           state.thumb_width, state.thumb_height);
    state.travel_start = travel.start;
    state.travel_end = travel.end;
    state.track_rect = CalcTrackRect(state.orientation, client.width(), client.height(),
                                     travel.start, travel.end, state.track_height);
    state.hit_rect = CalcHitRect(state.orientation, state.track_rect, state.thumb_width,
                                 state.thumb_height, state.track_height);
}

}  // namespace

bool WriteMinimum(SliderState& state, int minimum) {
    // Equal bounds are refused too, which keeps minimum < maximum.
    if (!(minimum < state.maximum)) {
        return false;
    }
    state.minimum = minimum;
    if (state.value < minimum) {
        state.value = minimum;
    }
    PlaceThumb(state);
    return true;
}

bool WriteMaximum(SliderState& state, int maximum) {
    if (!(maximum > state.minimum)) {
        return false;
    }
    state.maximum = maximum;
    if (state.value > maximum) {
        state.value = maximum;
    }
    PlaceThumb(state);
    return true;
}

bool WriteValue(SliderState& state, int value) {
    if (value < state.minimum || value > state.maximum) {
        return false;
    }
    state.value = value;
    PlaceThumb(state);
    return true;
}

void LayOutForPaint(SliderState& state, QSize client) {
    LayOutTravelAndTrack(state, client);
    // Only the thumb box is rebuilt, around the stored thumb_pos, so a thumb dragged to the
    // pointer is painted where it was left.
    state.thumb_rect =
        CalcThumbRect(state.orientation, client.width(), client.height(), state.thumb_pos);
}

void LayOutForResize(SliderState& state, QSize client) {
    LayOutTravelAndTrack(state, client);
    PlaceThumb(state);
}

bool TrackPointer(SliderState& state, QSize client, bool left_held, QPoint point) {
    if (!left_held || !state.hit_rect.Contains(point)) {
        return false;
    }
    state.thumb_pos = state.orientation == SliderOrientation::Horizontal ? point.x() : point.y();
    // The hit band lags an orientation change until the next paint; a move in
    // between would map a coordinate of the other axis, so keep the value in range.
    state.value = std::clamp(ValueFromPos(state.thumb_pos, state.minimum, state.maximum,
                                          state.travel_start, state.travel_end),
                             state.minimum, state.maximum);
    state.thumb_rect =
        CalcThumbRect(state.orientation, client.width(), client.height(), state.thumb_pos);
    return true;
}

}  // namespace kavro
