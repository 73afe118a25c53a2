// Pixel-exact comparison of what a widget painted with the artwork it was painted
// from, for the picture tests. Header only; link kavro_picture_compare.
#pragma once

#include <cmath>

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QString>

namespace kavro::test {

inline QString ColourName(QRgb colour) {
    return QStringLiteral("#%1%2")
        .arg(qAlpha(colour), 2, 16, QLatin1Char('0'))
        .arg(colour & 0xffffffu, 6, 16, QLatin1Char('0'));
}

// The picture with every pixel of one colour made fully transparent: what a
// colour-keyed draw leaves of it.
inline QImage KeyedOut(const QImage& picture, QRgb transparent_colour) {
    QImage keyed = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = transparent_colour | 0xff000000u;
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if ((line[x] | 0xff000000u) == key) {
                line[x] = 0;
            }
        }
    }
    keyed.setDevicePixelRatio(picture.devicePixelRatio());
    return keyed;
}

// Compares `rendered` with `artwork` placed at `origin` (logical pixels of
// `rendered`), at every device pixel where the artwork is fully opaque and that
// lies outside `ignore` (logical pixels, e.g. a label's text or a moving thumb).
//
// Both images' device pixel ratios are honoured: a 1x artwork checked against a
// 2x rendering must have been scaled up by whole pixels (nearest neighbour), so
// each artwork pixel is expected as a 2 x 2 block of exactly its colour; blurred
// scaling fails. An @2x artwork against a 2x rendering is compared 1:1. The
// ratio of the two must be a whole number.
inline ::testing::AssertionResult CompareOpaquePixels(const QImage& rendered, const QImage& artwork,
                                                      QPoint origin = {},
                                                      const QRegion& ignore = {}) {
    if (rendered.isNull() || artwork.isNull()) {
        return ::testing::AssertionFailure() << "an image is null";
    }
    const double ratio = rendered.devicePixelRatio() / artwork.devicePixelRatio();
    const int k = static_cast<int>(std::lround(ratio));
    if (k < 1 || std::abs(ratio - k) > 1e-9) {
        return ::testing::AssertionFailure()
               << "the rendering's scale (" << rendered.devicePixelRatio()
               << ") is not a whole multiple of the artwork's (" << artwork.devicePixelRatio()
               << ")";
    }
    const double dpr = rendered.devicePixelRatio();
    const QImage got = rendered.convertToFormat(QImage::Format_ARGB32);
    const QImage want = artwork.convertToFormat(QImage::Format_ARGB32);
    // Top-left device pixel of the artwork in the rendering.
    const int ox = static_cast<int>(std::lround(origin.x() * dpr));
    const int oy = static_cast<int>(std::lround(origin.y() * dpr));

    int compared = 0;
    int differing = 0;
    QString first;
    for (int y = 0; y < want.height() * k; ++y) {
        for (int x = 0; x < want.width() * k; ++x) {
            const QRgb expected = want.pixel(x / k, y / k);
            if (qAlpha(expected) != 255) {
                continue;
            }
            const QPoint device(ox + x, oy + y);
            const QPoint logical(static_cast<int>(std::floor(device.x() / dpr)),
                                 static_cast<int>(std::floor(device.y() / dpr)));
            if (ignore.contains(logical)) {
                continue;
            }
            if (!got.rect().contains(device)) {
                return ::testing::AssertionFailure()
                       << "the artwork reaches beyond the rendering at device pixel (" << device.x()
                       << ", " << device.y() << ")";
            }
            ++compared;
            const QRgb actual = got.pixel(device);
            if ((actual | 0xff000000u) != expected || qAlpha(actual) != 255) {
                if (differing++ == 0) {
                    first = QStringLiteral(
                                "device pixel (%1, %2), logical (%3, %4): rendered %5, "
                                "artwork %6")
                                .arg(device.x())
                                .arg(device.y())
                                .arg(logical.x())
                                .arg(logical.y())
                                .arg(ColourName(actual), ColourName(expected));
                }
            }
        }
    }
    if (compared == 0) {
        return ::testing::AssertionFailure() << "no opaque artwork pixel was compared";
    }
    if (differing > 0) {
        return ::testing::AssertionFailure()
               << differing << " of " << compared << " pixels differ; the first at "
               << first.toStdString();
    }
    return ::testing::AssertionSuccess() << compared << " pixels equal";
}

}  // namespace kavro::test
