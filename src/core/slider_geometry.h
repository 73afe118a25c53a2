// The bitmap slider's geometry and its value <-> position mapping: pure integer
// and extended-precision arithmetic over plain values, no widget involved.
#pragma once

#include <cstdint>
#include <vector>

#include <QPoint>
#include <QRect>

namespace kavro {

enum class SliderOrientation : std::uint8_t { Horizontal = 0, Vertical = 1 };

// A rectangle as (left, top, right, bottom) whose right and bottom edges lie
// outside it. QRect's right() is inclusive, so the slider keeps its own type.
struct SliderRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool Contains(QPoint point) const {
        return left <= point.x() && point.x() < right && top <= point.y() && point.y() < bottom;
    }
    QRect ToQRect() const { return QRect(QPoint(left, top), QSize(right - left, bottom - top)); }

    friend bool operator==(const SliderRect&, const SliderRect&) = default;
};

// The thumb centre's coordinates that stand for the minimum and the maximum.
struct SliderTravel {
    int start = 0;
    int end = 0;

    friend bool operator==(const SliderTravel&, const SliderTravel&) = default;
};

struct TileGrid {
    int rows = 0;
    int columns = 0;

    friend bool operator==(const TileGrid&, const TileGrid&) = default;
};

// The thumb box that places the thumb picture is always this size, whatever the
// thumb extents used for the travel limits and the hit band hold.
inline constexpr int kThumbBoxWidth = 12;
inline constexpr int kThumbBoxHeight = 16;

SliderTravel CalcTravel(SliderOrientation orientation, int width, int height, int thumb_width,
                        int thumb_height);

SliderRect CalcTrackRect(SliderOrientation orientation, int width, int height, int travel_start,
                         int travel_end, int track_height);

// The track grown across the travel axis only, to the thumb's extent.
SliderRect CalcHitRect(SliderOrientation orientation, const SliderRect& track, int thumb_width,
                       int thumb_height, int track_height);

SliderRect CalcThumbRect(SliderOrientation orientation, int width, int height, int thumb_pos);

// Nearest integer, halves to the even neighbour, at 80-bit extended precision.
long double RoundHalfEven(long double x);

// min < max is required. The quotient is formed before the product, at extended
// precision: that order decides some results that lie within a rounding error
// of a half.
int PosFromValue(int value, int min, int max, int start, int end);

// Meant for start <= pos < end (the hit test guarantees it), which keeps the
// result within min ... max.
int ValueFromPos(int pos, int min, int max, int start, int end);

// One more row and column than fit whole, so that the last ones, cut off at the
// edge, cover the remainder. Empty when the bitmap has no area.
TileGrid CalcTiles(int client_width, int client_height, int bitmap_width, int bitmap_height);

// The top-left corners of the tiles of CalcTiles, row by row from the top and
// left to right within a row.
std::vector<QPoint> TileOrigins(int client_width, int client_height, int bitmap_width,
                                int bitmap_height);

}  // namespace kavro
