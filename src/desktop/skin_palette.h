#pragma once

// The colours of the program's look, for what is painted or styled at run time (the
// station picker, the dialogs and message boxes, the status text). They are the values
// resources/skin/draw_skin.py draws the strip, the slider and the icons with; change
// both together.

#include <cmath>

#include <QColor>

namespace kavro::skin {

inline constexpr QRgb kFrame = 0xff1f2328;      // outer frames
inline constexpr QRgb kSeparator = 0xff7e8791;  // grooves between parts
inline constexpr QRgb kInk = 0xff262c33;        // lettering and symbols on the metal
inline constexpr QRgb kEmboss = 0xfffafbfc;     // the light edge under engraved shapes
inline constexpr QRgb kLabelBox = 0xff000000;   // the boxes behind the window marks
inline constexpr QRgb kLabelInk = 0xffe6ebf0;   // the window marks

// The slider's lit groove: the one colour of the look that is not metal.
inline constexpr QRgb kAccent = 0xff1c8e8a;
inline constexpr QRgb kAccentLight = 0xff8aebe0;

inline constexpr QRgb kFaceHighlight = 0xfff8f9fa;
inline constexpr QRgb kFaceTop = 0xffe7eaee;
inline constexpr QRgb kFaceBottom = 0xffb6bec6;
inline constexpr QRgb kFaceShadow = 0xff98a1aa;

// The brushed-metal face of a 20-row strip, row by row: a highlight on row 1,
// a gradient over rows 2 to 17, a shadow on row 18.
inline QColor FaceRow(int y) {
    if (y <= 1) {
        return QColor(kFaceHighlight);
    }
    if (y >= 18) {
        return QColor(kFaceShadow);
    }
    const double t = (y - 2) / 15.0;
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(mix(qRed(kFaceTop), qRed(kFaceBottom)),
                  mix(qGreen(kFaceTop), qGreen(kFaceBottom)),
                  mix(qBlue(kFaceTop), qBlue(kFaceBottom)));
}

}  // namespace kavro::skin
