#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>

#include "fake_player.h"
#include "picture_compare.h"
#include "ui/bitmap_slider.h"
#include "ui/main_window.h"
#include "ui/station_picker.h"

namespace kavro {
namespace {

// The committed picture the strip loads at this screen's density.
QImage Artwork(const char* name) {
    const bool dense = qApp->devicePixelRatio() >= 2.0;
    QImage image(QStringLiteral(KAVRO_SKIN_DIR "/%1%2.png")
                     .arg(QLatin1String(name), dense ? QStringLiteral("@2x") : QString()));
    image.setDevicePixelRatio(dense ? 2.0 : 1.0);
    return image;
}

TEST(StripPicture, TheStripShowsItsSkinPixelForPixel) {
    test::FakePlayer player;
    MainWindow strip(player, QUrl());
    // At 100 the slider paints exactly the track the skin has beneath it.
    strip.VolumeSlider()->SetValue(100);
    const QImage rendered = strip.grab().toImage();

    ASSERT_EQ(rendered.size(), strip.size() * strip.devicePixelRatioF());
    // The status label is text over the skin; everything else is the skin.
    EXPECT_TRUE(test::CompareOpaquePixels(rendered, Artwork("skin"), {},
                                          QRegion(strip.StatusLabel()->geometry())));
}

TEST(StripPicture, TheSliderSitsInItsPanelAtTheSkinsTrack) {
    test::FakePlayer player;
    MainWindow strip(player, QUrl());
    strip.VolumeSlider()->SetValue(100);
    const QImage panel = strip.VolumePanel()->grab().toImage();
    // The panel shows the slider's columns 6 to 69 and rows 1 to 12.
    const QImage skin = Artwork("skin");
    const qreal dpr = skin.devicePixelRatio();
    QImage expected = skin.copy(QRect(QPoint(108, 3) * dpr, QSize(64, 12) * dpr));
    expected.setDevicePixelRatio(dpr);
    EXPECT_TRUE(test::CompareOpaquePixels(panel, expected));
}

TEST(StripPicture, TheThumbIsWholeAtBothEndsOfTheTrack) {
    // The slider lies at (102, 2) in the strip and its panel shows strip columns
    // 108 to 171; the thumb's picture is drawn one row down, 6 columns left of its
    // position, which runs from 11 to 63.
    const struct {
        int value;
        int thumb_pos;
    } cases[] = {{0, 11}, {100, 63}};
    const QImage thumb = test::KeyedOut(Artwork("volume_thumb"), qRgb(0, 0, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        test::FakePlayer player;
        MainWindow strip(player, QUrl());
        strip.VolumeSlider()->SetValue(c.value);
        const QImage rendered = strip.grab().toImage();
        EXPECT_TRUE(test::CompareOpaquePixels(rendered, thumb, QPoint(102 + c.thumb_pos - 6, 3)));
        // Left of the panel the strip is bare metal: column 107 is the plain face,
        // as column 106 beside it, with nothing of the track showing.
        const qreal dpr = rendered.devicePixelRatio();
        for (int y = 1; y <= 18; ++y) {
            const int device_y = static_cast<int>(y * dpr);
            EXPECT_EQ(rendered.pixel(static_cast<int>(107 * dpr), device_y),
                      rendered.pixel(static_cast<int>(106 * dpr), device_y))
                << "row " << y;
        }
    }
}

TEST(StripPicture, TheRecordingMarkIsARoundRedDotInTheStatusDisplayAtEitherDensity) {
    test::FakePlayer player;
    MainWindow strip(player, QUrl());
    strip.VolumeSlider()->SetValue(100);
    player.Report(PlayState::Playing);
    strip.RecordAction()->trigger();
    ASSERT_TRUE(player.Recording());
    const QImage rendered = strip.grab().toImage();
    const qreal dpr = rendered.devicePixelRatio();
    const QRect mark = strip.RecordingMarkWidget()->geometry();
    const QRect device(mark.topLeft() * dpr, mark.size() * dpr);
    auto red = [](QColor c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; };

    int red_pixels = 0;
    for (int y = device.top(); y <= device.bottom(); ++y) {
        for (int x = device.left(); x <= device.right(); ++x) {
            red_pixels += red(rendered.pixelColor(x, y)) ? 1 : 0;
        }
    }
    // As large to the eye at 2x as at 1x, and round: the corners show the display.
    const double area = red_pixels / (dpr * dpr);
    EXPECT_GE(area, 14.0);
    EXPECT_LE(area, 21.0);
    EXPECT_TRUE(red(rendered.pixelColor(device.center())));
    const QImage skin = Artwork("skin");
    EXPECT_EQ(rendered.pixel(device.topLeft()) | 0xff000000u, skin.pixel(device.topLeft()));
    EXPECT_EQ(rendered.pixel(device.bottomRight()) | 0xff000000u, skin.pixel(device.bottomRight()));
    // The rest of the strip is its skin, as when nothing records.
    EXPECT_TRUE(
        test::CompareOpaquePixels(rendered, skin, {}, QRegion(strip.StatusLabel()->geometry())));
}

TEST(StripPicture, TheStatusTextKeepsClearOfTheDisplaysBorder) {
    // The display's black border runs round columns 175 to 244 and rows 2 to 16.
    // Its text must not start in the column beside the border, and a descender
    // ("g" read as "q" otherwise) must leave a free row above the bottom one.
    test::FakePlayer player;
    MainWindow strip(player, QUrl());
    const QImage skin = Artwork("skin");
    for (const PlayState state :
         {PlayState::Buffering, PlayState::Transitioning, PlayState::Playing}) {
        player.Report(state);
        SCOPED_TRACE(strip.StatusLabel()->text().toStdString());
        const QImage rendered = strip.grab().toImage();
        const qreal dpr = rendered.devicePixelRatio();
        // The text's pixels: whatever differs from the skin inside the border.
        QRect text;
        for (int y = static_cast<int>(3 * dpr); y < static_cast<int>(16 * dpr); ++y) {
            for (int x = static_cast<int>(176 * dpr); x < static_cast<int>(244 * dpr); ++x) {
                if ((rendered.pixel(x, y) | 0xff000000u) != skin.pixel(x, y)) {
                    text |= QRect(x, y, 1, 1);
                }
            }
        }
        ASSERT_FALSE(text.isEmpty());
        EXPECT_GE(text.left(), static_cast<int>(178 * dpr)) << "left column " << text.left();
        EXPECT_LT(text.bottom(), static_cast<int>(15 * dpr)) << "bottom row " << text.bottom();
        EXPECT_GE(text.top(), static_cast<int>(4 * dpr)) << "top row " << text.top();
    }
}

TEST(StripPicture, ThePickerIsPaintedInTheStripsColours) {
    test::FakePlayer player;
    MainWindow strip(player, QUrl());
    const QImage picker = strip.Picker()->grab().toImage();
    const QImage skin = Artwork("skin");
    const qreal dpr = picker.devicePixelRatio();
    ASSERT_EQ(skin.devicePixelRatio(), dpr);
    auto picker_at = [&](int x, int y) { return picker.pixel(QPoint(x, y) * dpr) | 0xff000000u; };
    auto skin_at = [&](int x, int y) { return skin.pixel(QPoint(x, y) * dpr); };

    // The frame, and the title strip as the strip's metal face row for row: right
    // of the instruction's box, left of the close mark.
    EXPECT_EQ(picker_at(0, 0), skin_at(0, 0));
    EXPECT_EQ(picker_at(274, 78), skin_at(263, 19));
    for (int y = 1; y <= 15; ++y) {
        EXPECT_EQ(picker_at(255, y), skin_at(106, y)) << "row " << y;
    }
    // The close mark's box and cross are the strip's window marks' colours.
    EXPECT_EQ(picker_at(260, 3), skin_at(250, 3));
    EXPECT_EQ(picker_at(262, 5), skin_at(252, 4));
}

}  // namespace
}  // namespace kavro
