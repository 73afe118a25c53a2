// gtest printers for the slider's value types, so failures show the numbers.
#pragma once

#include <ostream>

#include "core/slider_geometry.h"
#include "core/slider_state.h"

namespace kavro {

// gtest finds these by argument-dependent lookup, so they stay in the types' namespace; fields
// print in the same order as the brace initialisers in the tests.
inline void PrintTo(const SliderRect& rect, std::ostream* out) {
    *out << "(" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom
         << ")";
}

inline void PrintTo(const SliderTravel& travel, std::ostream* out) {
    *out << "travel " << travel.start << " .. " << travel.end;
}

inline void PrintTo(const TileGrid& grid, std::ostream* out) {
    *out << grid.rows << " rows x " << grid.columns << " columns";
}

inline void PrintTo(const SliderState& state, std::ostream* out) {
    *out << "value " << state.value << " in " << state.minimum << " .. " << state.maximum
         << ", thumb at " << state.thumb_pos << ", travel " << state.travel_start << " .. "
         << state.travel_end << ", hit ";
    // The hit and thumb boxes reuse the rectangle printer, so they read like the other rectangles
    // in a failure message.
    PrintTo(state.hit_rect, out);
    *out << ", thumb box ";
    PrintTo(state.thumb_rect, out);
}

}  // namespace kavro
