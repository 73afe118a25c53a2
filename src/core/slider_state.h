// The bitmap slider's numbers without its widget: what the property writers, a
// resize, a paint and a pointer move do to them. Plain values, no toolkit.
#pragma once

#include <QPoint>
#include <QSize>

#include "core/slider_geometry.h"

namespace kavro {

// Invariants kept by the writers: minimum < maximum and minimum <= value <= maximum.
struct SliderState {
    SliderRect hit_rect;
    SliderRect track_rect;
    SliderRect thumb_rect;
    // The thumb centre along the travel axis: x when horizontal, y when vertical.
    int thumb_pos = 0;
    int travel_start = 0;
    int travel_end = 0;
    int value = 0;
    int minimum = 0;
    int maximum = 100;
    // Extents for the travel limits and the hit band; the thumb box is fixed.
    int thumb_width = 12;
    int thumb_height = 16;
    int track_height = 6;
    SliderOrientation orientation = SliderOrientation::Horizontal;

    friend bool operator==(const SliderState&, const SliderState&) = default;
};

// Each writer returns false, and changes nothing, when it refuses the value.
// On success it pulls the value into range and places the thumb anew.
bool WriteMinimum(SliderState& state, int minimum);
bool WriteMaximum(SliderState& state, int maximum);
bool WriteValue(SliderState& state, int value);

// The layout a paint works from: travel limits, thumb box, track and hit band.
// The thumb keeps its position.
void LayOutForPaint(SliderState& state, QSize client);

// The layout after a resize: travel limits, track and hit band, and the thumb
// placed for the current value.
void LayOutForResize(SliderState& state, QSize client);

// A pointer move: counts only with the left button held and the point inside the
// hit band. The thumb then sits at the pointer itself and the value follows.
// Returns whether the move counted.
bool TrackPointer(SliderState& state, QSize client, bool left_held, QPoint point);

}  // namespace kavro
