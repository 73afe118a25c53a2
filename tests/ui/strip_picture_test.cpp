#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>

#include "fake_player.h"
#include "picture_compare.h"
#include "ui/bitmap_slider.h"
#include "ui/main_window.h"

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

}  // namespace
}  // namespace kavro
