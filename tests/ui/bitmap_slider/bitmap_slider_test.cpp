/*
 * Tests BitmapSlider through its public calls and through real pointer events, covering where the
 * thumb travels and which band takes the pointer. They check the values raised by presses and
 * drags, that writes from code raise nothing, and what is painted. Painting is compared pixel by
 * pixel against a picture built on its own: BackPicture and ThumbPicture give artwork in which a
 * misplaced pixel shows, and Composed tiles the back and lays the keyed thumb over it.
 * FirstDifference and EXPECT_SAME_PICTURE report the first pixel that differs. VolumeSliderTest
 * copies the clipped volume panel of the main window, while the other tests build a bare slider.
 */
#include "ui/bitmap_slider.h"

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace kavro {
namespace {

// Opaque black in ARGB. It is the thumb's bottom-left pixel, so it is the key when no transparent
// colour is given.
constexpr QRgb kBlack = 0xff000000u;

// Every pixel of the back picture differs, so a tile placed wrongly shows.
QImage BackPicture(QSize size = {71, 15}) {
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Red is 2 x modulo 128, green is 8 y + 10, and blue steps by 64 every 128 columns, so
            // no two pixels match. For example, (3, 2) is (6, 26, 128). At 142 x 30, x 130 wraps
            // red back to 4 but blue becomes 192, and green tops out at 242.
            image.setPixel(x, y, qRgb(x % 128 * 2, 8 * y + 10, 128 + x / 128 * 64));
        }
    }
    return image;
}

// 13 x 12 like the volume thumb: black bottom row and right column, and one
// black pixel inside, which the colour key takes out as well.
QImage ThumbPicture() {
    QImage image(13, 12, QImage::Format_RGB888);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 13; ++x) {
            // Only these pixels are black; every other pixel has red 250, so none of them matches
            // the key.
            const bool black = y == 11 || x == 12 || (x == 4 && y == 4);
            image.setPixel(x, y, black ? kBlack : qRgb(250, 8 * x + 20, 8 * y + 20));
        }
    }
    return image;
}

// What the slider should show: the back picture tiled from the top-left corner,
// the thumb over it at `thumb_at` without its pixels of colour `key`.
QImage Composed(QSize size, const QImage& back, const QImage& thumb, QPoint thumb_at, QRgb key,
                QRgb background = 0) {
    // RGB32, the same format Grabbed converts to, so pixel values compare directly.
    QImage out(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            out.setPixel(
                x, y, back.isNull() ? background : back.pixel(x % back.width(), y % back.height()));
        }
    }
    for (int y = 0; y < thumb.height(); ++y) {
        for (int x = 0; x < thumb.width(); ++x) {
            const QPoint at = thumb_at + QPoint(x, y);
            // Key-coloured pixels leave the back showing, and thumb pixels outside the picture are
            // dropped.
            if (thumb.pixel(x, y) != key && out.rect().contains(at)) {
                out.setPixel(at, thumb.pixel(x, y));
            }
        }
    }
    return out;
}

QImage Grabbed(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The first pixel where two pictures differ, or none.
std::optional<QPoint> FirstDifference(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size()) {
        // A size mismatch still returns a point, so the macro has coordinates to print.
        return QPoint(-1, -1);
    }
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                return QPoint(x, y);
            }
        }
    }
    return std::nullopt;
}

// The streamed message, and with it difference->, is only evaluated when the expectation fails,
// that is, when a difference exists. The do/while makes the macro one statement.
#define EXPECT_SAME_PICTURE(actual, expected)                                        \
    do {                                                                             \
        const auto difference = FirstDifference((actual), (expected));               \
        EXPECT_FALSE(difference.has_value())                                         \
            << "first difference at " << difference->x() << ", " << difference->y(); \
    } while (false)

// The volume slider as the main window holds it: a 64 x 12 panel at (108, 3) of
// a 264 x 20 window, the 74 x 19 slider at (-6, -1) inside it, clipped.
class VolumeSliderTest : public ::testing::Test {
protected:
    // Of the 74 x 19 slider, only columns 6 to 69 and rows 1 to 12 fall inside the 64 x 12 panel.
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->setFixedSize(264, 20);
        auto* panel = new QWidget(window_.get());
        panel->setGeometry(108, 3, 64, 12);
        slider_ = new BitmapSlider(panel);
        slider_->setGeometry(-6, -1, 74, 19);
        slider_->SetMinimum(0);
        slider_->SetMaximum(100);
        slider_->SetValue(0);
        slider_->SetBackBitmap(BackPicture());
        slider_->SetThumbBitmap(ThumbPicture());
        window_->show();
        // The later layout checks need the slider shown and laid out; the constructed-state test
        // shows that the travel stays unset before then.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Released at window point (1, 1), away from the slider, so a test that stopped mid-drag still
    // ends its drag.
    void TearDown() override {
        // Leave no button held for the next test.
        QTest::mouseRelease(window_->windowHandle(), Qt::LeftButton, {}, {1, 1});
    }

    // A slider point in the window's coordinates, where pointer events arrive.
    QPoint InWindow(QPoint slider_point) const {
        // Goes through the panel: slider (37, 8) is panel (31, 7) and window (139, 10).
        return slider_->mapTo(window_.get(), slider_point);
    }

    std::unique_ptr<QWidget> window_;
    BitmapSlider* slider_ = nullptr;
};

TEST(BitmapSlider, ConstructedStateIgnoresMovesUntilLaidOut) {
    BitmapSlider slider;
    // A slider nobody has laid out yet: 150 x 24, range 0 to 100, no pictures and no keyboard
    // focus.
    EXPECT_EQ(slider.size(), QSize(150, 24));
    EXPECT_EQ(slider.Minimum(), 0);
    EXPECT_EQ(slider.Maximum(), 100);
    EXPECT_EQ(slider.Value(), 0);
    EXPECT_EQ(slider.Orientation(), SliderOrientation::Horizontal);
    EXPECT_TRUE(slider.BackBitmap().isNull());
    EXPECT_TRUE(slider.ThumbBitmap().isNull());
    EXPECT_EQ(slider.focusPolicy(), Qt::NoFocus);

    QSignalSpy changed(&slider, &BitmapSlider::ValueDragged);
    // The pressed button is none while the held buttons include the left one, which makes this a
    // drag move.
    QMouseEvent move(QEvent::MouseMove, QPointF(75, 12), QPointF(75, 12), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&slider, &move);
    EXPECT_EQ(changed.count(), 0);
    // Without a layout, the held-button move neither raises a value nor moves the thumb.
    EXPECT_EQ(slider.ThumbPos(), 0);
}

TEST_F(VolumeSliderTest, LaysItselfOutWhenShown) {
    // The thumb travels from 11 to 63, 52 pixels, and the hit band runs from x 11 up to but not
    // including 63, and from y 1 up to but not including 18.
    EXPECT_EQ(slider_->TravelStart(), 11);
    EXPECT_EQ(slider_->TravelEnd(), 63);
    EXPECT_EQ(slider_->HitRect(), (SliderRect{11, 1, 63, 18}));
    EXPECT_EQ(slider_->ThumbPos(), 11);
    slider_->SetValue(50);
    // 11 + 50% of 52 = 37, and value 100 gives 11 + 52 = 63.
    EXPECT_EQ(slider_->ThumbPos(), 37);
    slider_->SetValue(100);
    EXPECT_EQ(slider_->ThumbPos(), 63);
}

TEST_F(VolumeSliderTest, APressOnTheTrackPutsTheThumbThereAndOthersChangeNothing) {
    QSignalSpy changed(slider_, &BitmapSlider::ValueDragged);
    QWindow* window = window_->windowHandle();
    const struct {
        const char* name;
        Qt::MouseButton button;
        QPoint point;  // in the slider
        std::optional<int> raised;
    } presses[] = {
        {"left on the track", Qt::LeftButton, {37, 8}, 50},
        {"left at the track's first pixel", Qt::LeftButton, {11, 8}, 0},
        {"left in the band's last column", Qt::LeftButton, {62, 12}, 98},
        {"left beyond the band's end", Qt::LeftButton, {63, 8}, std::nullopt},
        {"left above the band", Qt::LeftButton, {37, 0}, std::nullopt},
        {"right on the track", Qt::RightButton, {20, 8}, std::nullopt},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name);
        // Reset to 30 before each press, so a press that must raise nothing shows as an unchanged
        // 30.
        slider_->SetValue(30);
        changed.clear();
        QTest::mousePress(window, press.button, {}, InWindow(press.point));
        QTest::mouseRelease(window, press.button, {}, InWindow(press.point));
        if (press.raised) {
            ASSERT_EQ(changed.count(), 1);
            EXPECT_EQ(changed.last().at(0).toInt(), *press.raised);
            EXPECT_EQ(slider_->Value(), *press.raised);
            // After a press, the thumb sits at the pressed pixel, not at the position recomputed
            // from the rounded value.
            EXPECT_EQ(slider_->ThumbPos(), press.point.x());
        } else {
            EXPECT_EQ(changed.count(), 0);
            EXPECT_EQ(slider_->Value(), 30);
        }
    }
}

TEST_F(VolumeSliderTest, DragRaisesOnChangedValueOncePerCountedMove) {
    QSignalSpy changed(slider_, &BitmapSlider::ValueDragged);
    QWindow* window = window_->windowHandle();

    // A press at x 20 gives (20 - 11) / 52 x 100 = 17.3, so 17.
    QTest::mousePress(window, Qt::LeftButton, {}, InWindow({20, 8}));
    ASSERT_EQ(changed.count(), 1) << "the press itself sets the value";
    EXPECT_EQ(slider_->Value(), 17);
    EXPECT_EQ(slider_->ThumbPos(), 20);

    const struct {
        const char* name;
        QPoint point;  // in the slider
        std::optional<int> raised;
    } moves[] = {
        {"x 11", {11, 8}, 0},
        {"x 37", {37, 8}, 50},
        {"another point of the same value still raises", {37, 9}, 50},
        {"x 62", {62, 8}, 98},
        {"x 63 is outside the band", {63, 8}, std::nullopt},
        {"y 0 is above the band", {37, 0}, std::nullopt},
        {"y 17, below the panel that clips the slider", {37, 17}, 50},
        {"x 20 at y 13, also outside the panel", {20, 13}, 17},
        {"y 18 is below the band (and the window)", {37, 18}, std::nullopt},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        const int before = changed.count();
        const int value_before = slider_->Value();
        QTest::mouseMove(window, InWindow(move.point));
        // Lets the queued move be handled before the signal count is read.
        QCoreApplication::processEvents();
        if (move.raised) {
            ASSERT_EQ(changed.count(), before + 1);
            EXPECT_EQ(changed.last().at(0).toInt(), *move.raised);
            EXPECT_EQ(slider_->Value(), *move.raised);
            EXPECT_EQ(slider_->ThumbPos(), move.point.x());
        } else {
            EXPECT_EQ(changed.count(), before);
            EXPECT_EQ(slider_->Value(), value_before);
        }
    }

    // Released outside the band; the release still ends the drag.
    QTest::mouseRelease(window, Qt::LeftButton, {}, InWindow({37, 18}));
    QTest::mouseMove(window, InWindow({50, 8}));
    QCoreApplication::processEvents();
    // The press plus the six counted moves; the move to (20, 13) was the last, so the value is 17.
    EXPECT_EQ(changed.count(), 7) << "moves without the button held change nothing";
    EXPECT_EQ(slider_->Value(), 17);
}

TEST_F(VolumeSliderTest, CodeWritesRaiseNothing) {
    QSignalSpy changed(slider_, &BitmapSlider::ValueDragged);
    slider_->SetValue(80);
    // 101 is clamped to 100, and lowering the maximum to 50 then pulls the value down to 50.
    slider_->SetValue(101);
    slider_->SetMaximum(50);
    EXPECT_EQ(slider_->Value(), 50);
    slider_->SetMinimum(10);
    // A minimum equal to the maximum is not taken, so the minimum stays 10.
    slider_->SetMinimum(50);
    slider_->SetOrientation(SliderOrientation::Horizontal);
    slider_->SetBackBitmap(BackPicture());
    slider_->SetThumbBitmap(ThumbPicture());
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(slider_->Minimum(), 10);
    EXPECT_EQ(slider_->Maximum(), 50);
    EXPECT_EQ(slider_->Value(), 50);
    // Value 50 is the maximum of 10 to 50, so the thumb sits at the travel end, 63.
    EXPECT_EQ(slider_->ThumbPos(), 63);
}

TEST_F(VolumeSliderTest, PaintsTilesAndTheKeyedThumbWhereTheThumbIs) {
    const QImage back = BackPicture();
    const QImage thumb = ThumbPicture();
    const QSize size = slider_->size();

    // The thumb is drawn 6 pixels left of ThumbPos and 1 pixel down: position 11 puts it at (5,
    // 1), position 37 at (31, 1), and position 24 at (18, 1).
    EXPECT_SAME_PICTURE(Grabbed(*slider_), Composed(size, back, thumb, {5, 1}, kBlack));

    slider_->SetValue(50);
    EXPECT_SAME_PICTURE(Grabbed(*slider_), Composed(size, back, thumb, {31, 1}, kBlack));

    // During a drag the thumb sits at the pointer, not at its value's place.
    QWindow* window = window_->windowHandle();
    // Pressed at 40, then dragged to 24, so the picture must follow the pointer's 24.
    QTest::mousePress(window, Qt::LeftButton, {}, InWindow({40, 8}));
    QTest::mouseMove(window, InWindow({24, 8}));
    QCoreApplication::processEvents();
    ASSERT_EQ(slider_->ThumbPos(), 24);
    EXPECT_SAME_PICTURE(Grabbed(*slider_), Composed(size, back, thumb, {18, 1}, kBlack));
    QTest::mouseRelease(window, Qt::LeftButton, {}, InWindow({24, 8}));

    // The window shows only the panel's part: slider (6, 1) at window (108, 3).
    const QImage shown = Grabbed(*window_);
    const QImage slider = Grabbed(*slider_);
    // The window crop and the slider crop cover the same 64 x 12 pixels that the panel lets
    // through.
    EXPECT_SAME_PICTURE(shown.copy(108, 3, 64, 12), slider.copy(6, 1, 64, 12));
}

// At fractional scale factors pointer positions fall between pixels; the one
// the pointer is in counts, so 62.9 is still the last column of the band.
TEST(BitmapSlider, FractionalPositionsCountInThePixelTheyFallIn) {
    BitmapSlider slider;
    slider.resize(74, 19);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    QSignalSpy changed(&slider, &BitmapSlider::ValueDragged);
    const struct {
        QPointF position;
        std::optional<int> thumb_pos;
    } moves[] = {{{36.6, 8.0}, 36},
                 {{62.9, 8.0}, 62},
                 {{10.5, 8.0}, std::nullopt},
                 {{40.0, 17.9}, 40},
                 {{40.0, 0.9}, std::nullopt}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.position.x());
        const int before = changed.count();
        QMouseEvent event(QEvent::MouseMove, move.position, slider.mapToGlobal(move.position),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &event);
        EXPECT_EQ(changed.count(), before + (move.thumb_pos ? 1 : 0));
        if (move.thumb_pos) {
            EXPECT_EQ(slider.ThumbPos(), *move.thumb_pos);
        }
    }
}

TEST(BitmapSlider, ExplicitTransparentColourReplacesTheBottomLeftPixel) {
    BitmapSlider slider;
    slider.resize(74, 19);
    slider.SetBackBitmap(BackPicture());
    QImage thumb = ThumbPicture();
    const QRgb red = qRgb(255, 0, 0);
    // A red pixel inside the thumb becomes the key, so it must be cut out while the black border
    // stays drawn.
    thumb.setPixel(6, 6, red);
    slider.SetThumbBitmap(thumb, red);
    EXPECT_EQ(slider.ThumbTransparentColor(), red);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    slider.SetValue(50);
    // Keyed with red: the black row and column show over the back.
    EXPECT_SAME_PICTURE(Grabbed(slider),
                        Composed(slider.size(), BackPicture(), thumb, {31, 1}, red));

    slider.SetThumbBitmap(thumb);  // no colour given: back to the bottom-left pixel
    EXPECT_FALSE(slider.ThumbTransparentColor().has_value());
    // With the key back on black, the border vanishes and the red pixel is drawn.
    EXPECT_SAME_PICTURE(Grabbed(slider),
                        Composed(slider.size(), BackPicture(), thumb, {31, 1}, kBlack));
}

TEST(BitmapSlider, EmptyPicturesLeaveTheBackgroundAndDrawNoThumb) {
    BitmapSlider slider;
    slider.resize(74, 19);
    QPalette palette = slider.palette();
    const QRgb background = qRgb(1, 2, 3);
    // Without a back picture, what shows is the palette's Window colour, set here to a value no
    // picture uses.
    palette.setColor(QPalette::Window, QColor::fromRgb(background));
    slider.setPalette(palette);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    slider.SetValue(50);

    EXPECT_SAME_PICTURE(Grabbed(slider),
                        Composed(slider.size(), QImage(), QImage(), {}, 0, background));

    slider.SetThumbBitmap(ThumbPicture());
    EXPECT_SAME_PICTURE(Grabbed(slider), Composed(slider.size(), QImage(), ThumbPicture(), {31, 1},
                                                  kBlack, background));

    slider.SetThumbBitmap(QImage());
    slider.SetBackBitmap(BackPicture());
    // With a back picture but no thumb, only the tiles show, whatever the value.
    EXPECT_SAME_PICTURE(Grabbed(slider), Composed(slider.size(), BackPicture(), QImage(), {}, 0));

    slider.SetBackBitmap(QImage());
    EXPECT_SAME_PICTURE(Grabbed(slider),
                        Composed(slider.size(), QImage(), QImage(), {}, 0, background));
}

TEST(BitmapSlider, OrientationChangeRepaintsOnTheNewAxisWithTheOldThumbCoordinate) {
    BitmapSlider slider;
    slider.resize(100, 100);
    slider.SetBackBitmap(BackPicture());
    slider.SetThumbBitmap(ThumbPicture());
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    slider.SetValue(30);
    // The slider is 100 wide here, so its travel differs from the 74-wide slider's; value 30 lands
    // at 34.
    ASSERT_EQ(slider.ThumbPos(), 34);

    QSignalSpy changed(&slider, &BitmapSlider::ValueDragged);
    // The switch repaints on the vertical axis but keeps ThumbPos 34 and raises no value; only a
    // later layout, here the resize, recomputes the position.
    slider.SetOrientation(SliderOrientation::Vertical);
    const QImage grabbed = Grabbed(slider);
    EXPECT_EQ(slider.TravelStart(), 13);
    EXPECT_EQ(slider.TravelEnd(), 87);
    EXPECT_EQ(slider.ThumbPos(), 34);
    EXPECT_SAME_PICTURE(grabbed,
                        Composed(slider.size(), BackPicture(), ThumbPicture(), {44, 26}, kBlack));
    EXPECT_EQ(changed.count(), 0);

    slider.resize(100, 101);
    QCoreApplication::processEvents();
    EXPECT_EQ(slider.ThumbPos(), 35);  // 13 + Round(0.3 * 75)
}

// At a scale factor of 2 the pictures must stay crisp: every pixel of 1x
// artwork becomes a 2 x 2 block, and 2x artwork lands pixel for pixel.
TEST(BitmapSlider, StaysCrispAtTwiceTheScale) {
    BitmapSlider slider;
    slider.resize(74, 19);
    slider.SetBackBitmap(BackPicture());
    slider.SetThumbBitmap(ThumbPicture());
    slider.SetValue(50);
    const QImage single = Grabbed(slider);

    // 148 x 38 at ratio 2 is the slider's 74 x 19 in logical units.
    QImage doubled(148, 38, QImage::Format_RGB32);
    doubled.setDevicePixelRatio(2);
    slider.render(&doubled);
    QImage expected(148, 38, QImage::Format_RGB32);
    for (int y = 0; y < 38; ++y) {
        for (int x = 0; x < 148; ++x) {
            // Each 1x pixel becomes a 2 x 2 block: device pixel (x, y) reads 1x pixel (x / 2, y /
            // 2).
            expected.setPixel(x, y, single.pixel(x / 2, y / 2));
        }
    }
    doubled.setDevicePixelRatio(1);
    EXPECT_SAME_PICTURE(doubled, expected);

    // 2x artwork: a back picture of 142 x 30 pixels is still a 71 x 15 tile.
    QImage back2x = BackPicture({142, 30});
    back2x.setDevicePixelRatio(2);
    // 26 x 24 at ratio 2 keeps the thumb's 13 x 12 logical size.
    QImage thumb2x = ThumbPicture().scaled(26, 24);
    thumb2x.setDevicePixelRatio(2);
    slider.SetBackBitmap(back2x);
    slider.SetThumbBitmap(thumb2x);
    QImage sharp(148, 38, QImage::Format_RGB32);
    sharp.setDevicePixelRatio(2);
    slider.render(&sharp);
    sharp.setDevicePixelRatio(1);
    back2x.setDevicePixelRatio(1);
    thumb2x.setDevicePixelRatio(1);
    // Value 50 puts the thumb at logical (31, 1), which is device (62, 2), and the 142-pixel back
    // tiles at its full device width.
    EXPECT_SAME_PICTURE(sharp, Composed({148, 38}, back2x, thumb2x, {62, 2}, kBlack));
}

}  // namespace
}  // namespace kavro
