#include "core/slider_geometry.h"

#include <cmath>
#include <limits>

namespace kavro {

// The rounding rule is stated for the x87 80-bit format; a platform whose long
// double is narrower would round some near-half results differently.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit extended format");

namespace {

// Clamped so that a caller outside the documented preconditions gets a
// saturated answer instead of undefined behaviour.
int ToInt(long double rounded) {
    constexpr long double kLow = std::numeric_limits<int>::min();
    constexpr long double kHigh = std::numeric_limits<int>::max();
    if (rounded <= kLow) {
        return std::numeric_limits<int>::min();
    }
    if (rounded >= kHigh) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(rounded);
}

}  // namespace

SliderTravel CalcTravel(SliderOrientation orientation, int width, int height, int thumb_width,
                        int thumb_height) {
    // C++ integer division rounds toward zero, as the layout rule asks.
    if (orientation == SliderOrientation::Horizontal) {
        const int margin = thumb_width / 2 + 5;
        return {margin, width - margin};
    }
    const int margin = thumb_height / 2 + 5;
    return {margin, height - margin};
}

SliderRect CalcTrackRect(SliderOrientation orientation, int width, int height, int travel_start,
                         int travel_end, int track_height) {
    if (orientation == SliderOrientation::Horizontal) {
        const int top = (height - track_height) / 2;
        return {travel_start, top, travel_end, height - top};
    }
    const int left = (width - track_height) / 2;
    return {left, travel_start, width - left, travel_end};
}

SliderRect CalcHitRect(SliderOrientation orientation, const SliderRect& track, int thumb_width,
                       int thumb_height, int track_height) {
    SliderRect hit = track;
    if (orientation == SliderOrientation::Horizontal) {
        const int grow = (thumb_height - track_height) / 2;
        hit.top -= grow;
        hit.bottom += grow;
    } else {
        const int grow = (thumb_width - track_height) / 2;
        hit.left -= grow;
        hit.right += grow;
    }
    return hit;
}

SliderRect CalcThumbRect(SliderOrientation orientation, int width, int height, int thumb_pos) {
    if (orientation == SliderOrientation::Horizontal) {
        const int top = (height - kThumbBoxHeight) / 2;
        return {thumb_pos - kThumbBoxWidth / 2, top, thumb_pos + kThumbBoxWidth / 2, height - top};
    }
    const int left = (width - kThumbBoxWidth) / 2;
    return {left, thumb_pos - kThumbBoxHeight / 2, width - left, thumb_pos + kThumbBoxHeight / 2};
}

long double RoundHalfEven(long double x) {
    // Spelled out rather than left to the FPU rounding mode, which a library
    // elsewhere in the process could have changed.
    const long double below = std::floor(x);
    const long double fraction = x - below;
    if (fraction > 0.5L) {
        return below + 1.0L;
    }
    if (fraction < 0.5L) {
        return below;
    }
    return std::fmod(below, 2.0L) == 0.0L ? below : below + 1.0L;
}

int PosFromValue(int value, int min, int max, int start, int end) {
    // Differences are taken in extended precision, where they are exact even for
    // ranges wider than an int can hold.
    const long double quotient =
        (static_cast<long double>(value) - min) / (static_cast<long double>(max) - min);
    const long double offset = quotient * (static_cast<long double>(end) - start);
    return ToInt(static_cast<long double>(start) + RoundHalfEven(offset));
}

int ValueFromPos(int pos, int min, int max, int start, int end) {
    const long double quotient =
        (static_cast<long double>(pos) - start) / (static_cast<long double>(end) - start);
    const long double value = quotient * (static_cast<long double>(max) - min) + min;
    return ToInt(RoundHalfEven(value));
}

TileGrid CalcTiles(int client_width, int client_height, int bitmap_width, int bitmap_height) {
    if (bitmap_width <= 0 || bitmap_height <= 0) {
        return {};
    }
    return {client_height / bitmap_height + 1, client_width / bitmap_width + 1};
}

std::vector<QPoint> TileOrigins(int client_width, int client_height, int bitmap_width,
                                int bitmap_height) {
    const TileGrid grid = CalcTiles(client_width, client_height, bitmap_width, bitmap_height);
    std::vector<QPoint> origins;
    if (grid.rows > 0 && grid.columns > 0) {
        origins.reserve(static_cast<std::size_t>(grid.rows) *
                        static_cast<std::size_t>(grid.columns));
    }
    for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            origins.emplace_back(column * bitmap_width, row * bitmap_height);
        }
    }
    return origins;
}

}  // namespace kavro
