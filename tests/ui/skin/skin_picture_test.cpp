// The artwork as the program loads it from its resources, the layout the strip's
// hot zones rely on, and the volume slider drawn from its two pictures. Run once
// at scale factor 1 and once at 2 (see CMakeLists.txt).
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRegion>

#include "picture_compare.h"
#include "ui/bitmap_slider.h"

namespace kavro {
namespace {

using test::CompareOpaquePixels;
using test::KeyedOut;

constexpr QRgb kBlack = 0xff000000u;

// As the program loads a picture: through the resource system.
QImage Resource(const QString& file) {
    return QPixmap(QStringLiteral(":/skin/") + file).toImage();
}

QImage Committed(const QString& file) {
    return QImage(QStringLiteral(KAVRO_SKIN_DIR "/") + file);
}

QString FileName(const char* name, int scale) {
    return QLatin1String(name) + (scale == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
}

// The picture at `scale`, with its device pixel ratio set so that it paints at
// its 1x size.
QImage Picture(const char* name, int scale) {
    QImage picture = Resource(FileName(name, scale));
    picture.setDevicePixelRatio(scale);
    return picture;
}

TEST(SkinArtwork, ResourcesAreTheCommittedPicturesAtTheirSizes) {
    const struct {
        const char* name;
        QSize size;
    } pictures[] = {
        {"skin", {264, 20}},
        {"volume_back", {71, 15}},
        {"volume_thumb", {13, 12}},
    };
    for (const auto& picture : pictures) {
        for (const int scale : {1, 2}) {
            const QString file = FileName(picture.name, scale);
            SCOPED_TRACE(file.toStdString());
            const QImage loaded = Resource(file);
            const QImage committed = Committed(file);
            ASSERT_FALSE(loaded.isNull());
            ASSERT_FALSE(committed.isNull());
            EXPECT_EQ(loaded.size(), picture.size * scale);
            // 24 bits per pixel: the transparency of the thumb is a colour key.
            EXPECT_FALSE(loaded.hasAlphaChannel());
            EXPECT_EQ(loaded.convertToFormat(QImage::Format_RGB32),
                      committed.convertToFormat(QImage::Format_RGB32));
        }
    }
}

// Reads pictures drawn at 1x or 2x in 1x coordinates; at 2x a flat area of the
// 1x layout must be a whole 2 x 2 block of one colour.
class Layout {
public:
    Layout(QImage image, int scale) : image_(std::move(image)), scale_(scale) {}

    QRgb At(int x, int y) const {
        const QRgb colour = image_.pixel(x * scale_, y * scale_);
        for (int dy = 0; dy < scale_; ++dy) {
            for (int dx = 0; dx < scale_; ++dx) {
                if (image_.pixel(x * scale_ + dx, y * scale_ + dy) != colour) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is not one colour at "
                                  << scale_ << "x";
                }
            }
        }
        return colour;
    }

    // Every device pixel of a 1x rectangle, for areas with detail finer than 1x.
    QList<QRgb> Pixels(const QRect& area) const {
        QList<QRgb> pixels;
        for (int y = area.top() * scale_; y < (area.bottom() + 1) * scale_; ++y) {
            for (int x = area.left() * scale_; x < (area.right() + 1) * scale_; ++x) {
                pixels.append(image_.pixel(x, y));
            }
        }
        return pixels;
    }

    // The one colour of a 1x column between two rows (inclusive), or 0 when it
    // varies.
    QRgb Column(int x, int top, int bottom) const {
        const QRgb colour = At(x, top);
        for (int y = top; y <= bottom; ++y) {
            if (At(x, y) != colour) {
                return 0;
            }
        }
        return colour;
    }

private:
    QImage image_;
    int scale_;
};

bool IsLightCyan(QRgb c) {
    return qRed(c) < qGreen(c) && qRed(c) < qBlue(c) && qGreen(c) >= 200 && qBlue(c) >= 200;
}

class SkinLayout : public ::testing::TestWithParam<int> {
protected:
    Layout skin_{Resource(FileName("skin", GetParam())), GetParam()};
};

TEST_P(SkinLayout, DarkFrameAndExactlySixGreySeparators) {
    const QRgb frame = skin_.Column(0, 0, 19);
    ASSERT_NE(frame, 0u);
    EXPECT_LT(qGray(frame), 64);
    EXPECT_EQ(skin_.Column(263, 0, 19), frame);
    for (int x = 0; x < 264; ++x) {
        ASSERT_EQ(skin_.At(x, 0), frame) << "row 0, column " << x;
        ASSERT_EQ(skin_.At(x, 19), frame) << "row 19, column " << x;
    }

    // The hot zones sit between these columns; a click on one must land on the
    // painted gap, so each is a column of its own, set off from both neighbours.
    const int separators[] = {10, 33, 56, 61, 83, 247};
    const QRgb grey = skin_.Column(separators[0], 1, 18);
    ASSERT_NE(grey, 0u);
    EXPECT_LE(std::max({qRed(grey), qGreen(grey), qBlue(grey)}) -
                  std::min({qRed(grey), qGreen(grey), qBlue(grey)}),
              32)
        << "not a grey";
    EXPECT_GE(qGray(grey), 96);
    EXPECT_LE(qGray(grey), 176);
    for (const int x : separators) {
        SCOPED_TRACE(x);
        EXPECT_EQ(skin_.Column(x, 1, 18), grey);
        for (int y = 1; y <= 18; ++y) {
            EXPECT_NE(skin_.At(x - 1, y), grey) << "row " << y;
            EXPECT_NE(skin_.At(x + 1, y), grey) << "row " << y;
        }
    }
    int grey_columns = 0;
    for (int x = 1; x < 263; ++x) {
        grey_columns += skin_.Column(x, 1, 18) == grey ? 1 : 0;
    }
    EXPECT_EQ(grey_columns, 6);
}

TEST_P(SkinLayout, StatusDisplayUnderTheLabelAndTheTwoLabelBoxes) {
    // Black border at columns 175 and 244, rows 2 and 16, light cyan inside,
    // everywhere under the status label at (177, 4), 67 x 10.
    for (int y = 3; y <= 15; ++y) {
        EXPECT_EQ(skin_.At(175, y), kBlack) << "row " << y;
        EXPECT_EQ(skin_.At(244, y), kBlack) << "row " << y;
    }
    for (int x = 176; x <= 243; ++x) {
        EXPECT_EQ(skin_.At(x, 2), kBlack) << "column " << x;
        EXPECT_EQ(skin_.At(x, 16), kBlack) << "column " << x;
        for (int y = 3; y <= 15; ++y) {
            ASSERT_TRUE(IsLightCyan(skin_.At(x, y))) << "(" << x << ", " << y << ")";
        }
    }

    // Close (rows 3-8) above minimise (rows 10-15): black boxes at columns
    // 250-260 carrying light marks, apart by a row of the face.
    for (const int top : {3, 10}) {
        SCOPED_TRACE(top);
        int light = 0;
        for (const QRgb c : skin_.Pixels(QRect(250, top, 11, 6))) {
            if (c != kBlack) {
                EXPECT_GE(qGray(c), 200);
                ++light;
            }
        }
        EXPECT_GE(light, 5);
        for (int y = top; y < top + 6; ++y) {
            EXPECT_NE(skin_.At(249, y), kBlack);
            EXPECT_NE(skin_.At(261, y), kBlack);
        }
    }
    for (int x = 250; x <= 260; ++x) {
        EXPECT_NE(skin_.At(x, 9), kBlack);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, SkinLayout, ::testing::Values(1, 2), [](const auto& param_info) {
    return "x" + std::to_string(param_info.param);
});

TEST(SliderArtwork, ThumbIsBorderedByItsTransparentBlack) {
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const QImage thumb = Resource(FileName("volume_thumb", scale));
        const int w = 13 * scale;
        const int h = 12 * scale;
        ASSERT_EQ(thumb.size(), QSize(w, h));
        // The bottom-left pixel is what the slider leaves out.
        EXPECT_EQ(thumb.pixel(0, h - 1), kBlack);
        for (int x = 0; x < w; ++x) {
            for (int y = h - scale; y < h; ++y) {
                EXPECT_EQ(thumb.pixel(x, y), kBlack) << "(" << x << ", " << y << ")";
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = w - scale; x < w; ++x) {
                EXPECT_EQ(thumb.pixel(x, y), kBlack) << "(" << x << ", " << y << ")";
            }
        }
        // The left-hand column is left out as well: the 11 x 11 knob is centred
        // on the thumb's position, and nothing of it lies in the column that the
        // panel cuts off at the minimum.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < scale; ++x) {
                EXPECT_EQ(thumb.pixel(x, y), kBlack) << "(" << x << ", " << y << ")";
            }
        }
        // The knob keeps all but its rounded corners.
        int keyed = 0;
        for (int y = 0; y < h - scale; ++y) {
            for (int x = scale; x < w - scale; ++x) {
                keyed += thumb.pixel(x, y) == kBlack ? 1 : 0;
            }
        }
        EXPECT_LE(keyed, 4 * scale * scale);
        EXPECT_NE(thumb.pixel(6 * scale, 5 * scale), kBlack);
    }
}

// The volume slider as the strip holds it: 74 x 19, range 0 to 100, shown through
// its panel at columns 6-69 and rows 1-12.
const QRect kSliderVisible(6, 1, 64, 12);

// The picture scales a screen can use: 1x everywhere, @2x from scale factor 2
// (drawn there 1:1, where the 1x pictures are doubled pixel for pixel).
QList<int> PictureScales() {
    return qApp->devicePixelRatio() >= 2 ? QList<int>{1, 2} : QList<int>{1};
}

class SliderPicture : public ::testing::Test {
protected:
    void Use(int scale) {
        scale_ = scale;
        back_ = Picture("volume_back", scale);
        thumb_ = Picture("volume_thumb", scale);
        slider_.resize(74, 19);
        slider_.SetBackBitmap(back_);
        slider_.SetThumbBitmap(thumb_);
    }

    QImage Render(int value) {
        slider_.SetValue(value);
        return slider_.grab().toImage();
    }

    int scale_ = 1;
    QImage back_;
    QImage thumb_;
    BitmapSlider slider_;
};

TEST_F(SliderPicture, RenderedFromTheArtworkPixelForPixel) {
    const struct {
        int value;
        int thumb_pos;
    } cases[] = {{0, 11}, {50, 37}, {100, 63}};
    for (const int scale : PictureScales()) {
        Use(scale);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << scale << "x pictures, value " << c.value);
            const QImage rendered = Render(c.value);
            ASSERT_EQ(rendered.deviceIndependentSize().toSize(), QSize(74, 19));
            const QPoint thumb_at(c.thumb_pos - 6, 1);
            const QImage keyed = KeyedOut(thumb_, kBlack);
            EXPECT_TRUE(CompareOpaquePixels(rendered, keyed, thumb_at));

            // The back is tiled 2 x 2 and cut off at the control's edge; the
            // thumb's opaque pixels lie on top of it.
            QRegion hidden = QRegion(-200, -200, 400, 400).subtracted(QRect(0, 0, 74, 19));
            for (int y = 0; y < 11; ++y) {
                for (int x = 0; x < 12; ++x) {
                    if (qAlpha(keyed.pixel(x * scale_, y * scale_)) != 0) {
                        hidden += QRect(thumb_at + QPoint(x, y), QSize(1, 1));
                    }
                }
            }
            for (const QPoint tile : {QPoint(0, 0), QPoint(71, 0), QPoint(0, 15), QPoint(71, 15)}) {
                EXPECT_TRUE(CompareOpaquePixels(rendered, back_, tile, hidden))
                    << "tile at " << tile.x() << ", " << tile.y();
            }
        }
    }
}

TEST_F(SliderPicture, SkinShowsTheSliderAtItsMaximum) {
    // Before the slider paints, and at volume 100, the strip looks the same: the
    // skin's track under the panel is the slider's own picture.
    for (const int scale : PictureScales()) {
        SCOPED_TRACE(testing::Message() << scale << "x pictures");
        Use(scale);
        const QImage skin = Picture("skin", scale);
        const QImage rendered = Render(100);
        const QImage under_slider =
            skin.copy(QRect(102 * scale, 2 * scale, 74 * scale, 19 * scale));
        EXPECT_TRUE(CompareOpaquePixels(rendered, under_slider, {},
                                        QRegion(0, 0, 74, 19).subtracted(kSliderVisible)));
    }
}

}  // namespace
}  // namespace kavro
