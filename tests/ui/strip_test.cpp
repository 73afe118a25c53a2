/*
 * Drives a shown MainWindow strip through synthetic clicks, keys, wheel turns and drags, with a
 * FakePlayer behind it. The tests check what reaches the player, whether the strip hides or asks
 * to quit, and what the status label, tooltips, volume slider and window position show. SetUp
 * installs a recorder for message boxes, then shows the strip and waits for its first activation.
 * It then clears the player's calls, so each test sees only the calls its own steps cause. Error
 * reports are read from the recorder's list of shown boxes.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include "desktop/application.h"
#include "fake_player.h"
#include "recording_message_boxes.h"
#include "test_http_server.h"
#include "ui/about_dialog.h"
#include "ui/bitmap_slider.h"
#include "ui/hot_zone.h"
#include "ui/main_window.h"
#include "ui/station_picker.h"
#include "wait.h"

namespace kavro {
namespace {

class StripTest : public ::testing::Test {
protected:
    // The recorder is installed before the strip is shown, so a box raised during activation is
    // still caught. The test waits for exactly one ActivationHandled before going on.
    void SetUp() override {
        boxes_ = &test::InstallRecorder();
        main_.show();
        main_.activateWindow();
        ASSERT_TRUE(test::WaitUntil([&] { return activated_.count() == 1; }));
        ASSERT_TRUE(boxes_->shown.isEmpty());
        player_.calls.clear();
    }

    // Sends the key press straight to the strip, synchronously, so focus does not matter. The
    // repeat flag marks it as auto-repeat, and such a press still steps the volume.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QCoreApplication::sendEvent(&main_, &press);
    }

    // Set by SetUp to the recorder that InstallRecorder returns.
    test::RecordingMessageBoxes* boxes_ = nullptr;
    test::FakePlayer player_;
    // Set to answer with status 200 and an empty body; its URL is handed to the strip below.
    test::TestHttpServer server_{test::HttpAnswer(200, QByteArray())};
    // Comes after player_ and server_, which its constructor uses.
    MainWindow main_{player_, server_.Url()};
    QSignalSpy activated_{&main_, &MainWindow::ActivationHandled};
    // The close zone and the X key are checked through this signal rather than by the application
    // quitting.
    QSignalSpy quit_taken_{Application::Instance(), &Application::QuitTaken};
};

// Each case clicks at a point in strip coordinates. Play and Stop send one call each, Eject opens
// the picker, the window marks hide or quit, and separators, bare skin and the status display do
// nothing.
TEST_F(StripTest, AClickOnEachZoneDoesItsJobAndSeparatorsDoNothing) {
    const struct {
        const char* name;
        QPoint at;
        QStringList calls;
        bool picker_opens;
        bool hides;
        bool quits;
    } cases[] = {
        {"play", {22, 10}, {QStringLiteral("play")}, false, false, false},
        {"stop", {45, 10}, {QStringLiteral("stop")}, false, false, false},
        {"separator column 33", {33, 10}, {}, false, false, false},
        {"separator column 56", {56, 10}, {}, false, false, false},
        {"skin between Stop and Eject", {59, 10}, {}, false, false, false},
        {"status display", {200, 8}, {}, false, false, false},
        {"eject", {70, 10}, {}, true, false, false},
        {"minimise", {255, 12}, {}, false, true, false},
        {"close", {255, 5}, {}, false, false, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        player_.calls.clear();
        quit_taken_.clear();
        // Brings the strip back after the minimise case hid it.
        main_.showNormal();
        bool picker_seen = false;
        if (test.picker_opens) {
            // Queued before the click so it fires while the picker is up. It records that the
            // picker was visible and closes it through the close mark, and then by rejecting it.
            QTimer::singleShot(20, main_.Picker(), [&] {
                picker_seen = main_.Picker()->isVisible();
                main_.Picker()->CloseMarkClicked();
                main_.Picker()->reject();
            });
        }
        // childAt takes strip coordinates, so the point is mapped into the target's own
        // coordinates before the click.
        QWidget* target = main_.childAt(test.at);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&main_, test.at));
        // Lets any work queued by the click run before the results are checked.
        QCoreApplication::processEvents();

        EXPECT_EQ(player_.calls, test.calls);
        EXPECT_EQ(picker_seen, test.picker_opens);
        EXPECT_EQ(main_.isHidden(), test.hides);
        EXPECT_EQ(quit_taken_.count(), test.quits ? 1 : 0);
    }
}

// Geometries are in strip coordinates. The close zone covers rows 3 to 7 and the minimise zone
// rows 10 to 14 in the same columns, so the clicks at (255, 5) and (255, 12) in the test above
// land on different marks.
TEST_F(StripTest, EachZoneCarriesItsHintAndCursor) {
    const struct {
        HotZone* zone;
        QRect geometry;
        Qt::CursorShape cursor;
        QString hint;
    } cases[] = {
        {main_.PlayZone(), {11, 1, 22, 18}, Qt::PointingHandCursor, QStringLiteral("재생")},
        {main_.StopZone(), {34, 1, 22, 18}, Qt::PointingHandCursor, QStringLiteral("정지")},
        {main_.EjectZone(), {62, 1, 22, 18}, Qt::PointingHandCursor, QStringLiteral("방송 선택")},
        {main_.MinimiseZone(),
         {250, 10, 11, 5},
         Qt::ArrowCursor,
         QStringLiteral("최소화(트레이에 넣기, ↓ 키)")},
        {main_.CloseZone(),
         {250, 3, 10, 5},
         Qt::ArrowCursor,
         QStringLiteral("프로그램 종료(X 키)")},
        {main_.GripZone(),
         {0, 0, 11, 20},
         Qt::DragMoveCursor,
         QStringLiteral("여기를 드래그해서 창을 이동시키십시오.")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.zone->objectName().toStdString());
        EXPECT_EQ(test.zone->geometry(), test.geometry);
        EXPECT_EQ(test.zone->cursor().shape(), test.cursor);
        EXPECT_EQ(test.zone->toolTip(), test.hint);
    }
}

// Left and Right step the volume by 5 and Up changes nothing. Down hides the strip and X asks to
// quit, with or without Shift, Control or Alt held.
TEST_F(StripTest, KeysStepTheVolumeHideAndQuitWhateverTheModifiers) {
    const Qt::KeyboardModifiers modifier_sets[] = {Qt::NoModifier, Qt::ShiftModifier,
                                                   Qt::ControlModifier, Qt::AltModifier};
    for (const Qt::KeyboardModifiers modifiers : modifier_sets) {
        SCOPED_TRACE(static_cast<int>(modifiers));
        // The previous round's Down hid the strip, so it is shown again first.
        main_.showNormal();
        main_.VolumeSlider()->SetValue(50);
        player_.calls.clear();
        quit_taken_.clear();

        // Left takes 50 to 45, and Right twice (the second an auto-repeat) takes it to 55. Up
        // writes nothing, so the player sees exactly three volume calls.
        Key(Qt::Key_Left, modifiers);
        EXPECT_EQ(main_.VolumeSlider()->Value(), 45);
        Key(Qt::Key_Right, modifiers);
        Key(Qt::Key_Right, modifiers, /*repeat=*/true);
        EXPECT_EQ(main_.VolumeSlider()->Value(), 55);
        Key(Qt::Key_Up, modifiers);
        EXPECT_EQ(main_.VolumeSlider()->Value(), 55);
        // One write to the player per step, slider first.
        EXPECT_EQ(player_.calls,
                  (QStringList{QStringLiteral("volume 45"), QStringLiteral("volume 50"),
                               QStringLiteral("volume 55")}));

        Key(Qt::Key_Down, modifiers);
        EXPECT_TRUE(main_.isHidden());
        Key(Qt::Key_X, modifiers);
        // The quit request arrives later, so the test waits for it rather than checking at once.
        ASSERT_TRUE(test::WaitUntil([&] { return quit_taken_.count() == 1; }));
    }
}

// One notch (120) steps by 5, and turning away raises the volume. Trace: 50 → 55 → 60, then -240
// is two notches down to 50, two 60s add up to one notch back to 55, and -120 sideways steps down
// to 50.
TEST_F(StripTest, TheWheelAnywhereOverTheStripStepsTheVolumeAndShowsTheLevel) {
    main_.VolumeSlider()->SetValue(50);
    auto turn = [&](QWidget* over, QPoint angle) {
        // Every turn is delivered at local point (2, 2) of the widget it is over, with the
        // matching global point.
        const QPointF at(2, 2);
        QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(over, &wheel);
    };
    const struct {
        const char* name;
        QWidget* over;
        QPoint angle;
        int volume;
    } turns[] = {
        {"away over the slider", main_.VolumeSlider(), {0, 120}, 55},
        {"away over the status text", main_.StatusLabel(), {0, 120}, 60},
        {"toward over the Play button", main_.PlayZone(), {0, -240}, 50},
        {"a touchpad's part notch", main_.GripZone(), {0, 60}, 50},
        {"the rest of that notch", main_.GripZone(), {0, 60}, 55},
        {"sideways", &main_, {-120, 0}, 50},
    };
    for (const auto& step : turns) {
        SCOPED_TRACE(step.name);
        turn(step.over, step.angle);
        EXPECT_EQ(main_.VolumeSlider()->Value(), step.volume);
        EXPECT_EQ(player_.volume, step.volume);
        const QString level = QStringLiteral("음량: %1").arg(step.volume);
        EXPECT_EQ(main_.VolumeSlider()->toolTip(), level);
        EXPECT_EQ(QToolTip::text(), level);
    }
    // Of the six turns, only the first half notch leaves the value unchanged, so five volume
    // writes reach the player.
    EXPECT_EQ(player_.calls.size(), 5) << "the part notch writes nothing";
    EXPECT_TRUE(boxes_->shown.isEmpty());

    // The arrow keys and a click on the track show the level the same way.
    Key(Qt::Key_Right);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("음량: 55"));
    // A click at x 11 on the track sets the volume to 0.
    QTest::mouseClick(main_.VolumeSlider(), Qt::LeftButton, {}, QPoint(11, 8));
    EXPECT_EQ(player_.volume, 0);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("음량: 0"));
}

// At 0 a Left step, and at 100 a Right step, leave the value where it is but still send "volume 0"
// and "volume 100".
TEST_F(StripTest, VolumeStepsAtTheEndsStillWriteThePlayer) {
    main_.VolumeSlider()->SetValue(0);
    Key(Qt::Key_Left);
    main_.VolumeSlider()->SetValue(100);
    Key(Qt::Key_Right);
    EXPECT_EQ(player_.calls,
              (QStringList{QStringLiteral("volume 0"), QStringLiteral("volume 100")}));
}

// The slider is already at 55 when the write fails. The failure text shows in one box with a full
// stop added.
TEST_F(StripTest, AFailedVolumeWriteIsReportedWithTheSliderAlreadyMoved) {
    main_.VolumeSlider()->SetValue(50);
    player_.fail_volume_write = QStringLiteral("The sound device refused the volume");
    Key(Qt::Key_Right);
    EXPECT_EQ(main_.VolumeSlider()->Value(), 55);
    ASSERT_EQ(boxes_->shown.size(), 1);
    EXPECT_EQ(boxes_->shown[0].text, QStringLiteral("The sound device refused the volume."));
}

// The press at x 37 puts the thumb at 50, and each of the three moves emits one more ValueDragged.
// That makes four values, each sent to the player once, with the last above 90 at x 62.
TEST_F(StripTest, DraggingTheThumbSetsThePlayersVolumeOncePerMove) {
    BitmapSlider& slider = *main_.VolumeSlider();
    QSignalSpy changed(&slider, &BitmapSlider::ValueDragged);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(37, 8));
    for (const int x : {40, 45, 62}) {
        // A move during a drag: no button changes, while the left one is held.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 8), slider.mapToGlobal(QPointF(x, 8)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &move);
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(62, 8));

    // The press itself puts the thumb where it landed, then each move.
    ASSERT_EQ(changed.count(), 4);
    EXPECT_EQ(changed[0][0].toInt(), 50);
    QStringList expected;
    for (const QList<QVariant>& args : changed) {
        expected.append(QStringLiteral("volume %1").arg(args[0].toInt()));
    }
    EXPECT_EQ(player_.calls, expected);
    EXPECT_EQ(player_.volume, slider.Value());
    EXPECT_GT(slider.Value(), 90);
}

// The slider shows 50 after the first activation, and setting it did not send anything to the
// player.
TEST_F(StripTest, TheFirstActivationShowsThePlayersVolumeOnTheSlider) {
    EXPECT_EQ(main_.VolumeSlider()->Value(), 50);
    // Code writes to the slider echo nothing back to the player.
    EXPECT_TRUE(player_.calls.isEmpty());
}

// Empty before any state is reported. Each state then sets its own text, while Undefined keeps the
// previous one.
TEST_F(StripTest, StatusLabelFollowsThePlayer) {
    EXPECT_EQ(main_.StatusLabel()->text(), QString());
    EXPECT_EQ(main_.StatusLabel()->geometry(), MainWindow::kStatusTextBox);
    const struct {
        PlayState state;
        QString text;
    } steps[] = {
        {PlayState::Transitioning, QStringLiteral("connecting...")},
        {PlayState::Buffering, QStringLiteral("buffering...")},
        {PlayState::Playing, QStringLiteral("playing...")},
        {PlayState::Stopped, QStringLiteral("stopped...")},
        {PlayState::Ready, QStringLiteral("press play...")},
        // A state without a text leaves the label as it is.
        {PlayState::Undefined, QStringLiteral("press play...")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.state));
        player_.Report(step.state);
        EXPECT_EQ(main_.StatusLabel()->text(), step.text);
    }
}

// A report of Ready with last_error set shows "failed..." and puts the error into the tooltip.
// Once the error is cleared, Ready shows "press play..." again.
TEST_F(StripTest, AStationThatFailedSaysSoAndPlayTriesAgain) {
    player_.Report(PlayState::Transitioning);
    player_.last_error = QStringLiteral("Could not connect to fip.example:443");
    player_.Report(PlayState::Ready);
    EXPECT_EQ(main_.StatusLabel()->text(), QStringLiteral("failed..."));
    EXPECT_TRUE(main_.StatusLabel()->toolTip().contains(QStringLiteral("fip.example")));

    QTest::mouseClick(main_.PlayZone(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(player_.calls, QStringList{QStringLiteral("play")});
    // The player's next attempt clears the reason; the strip follows it.
    player_.last_error.clear();
    player_.Report(PlayState::Transitioning);
    EXPECT_EQ(main_.StatusLabel()->text(), QStringLiteral("connecting..."));
    player_.Report(PlayState::Ready);
    EXPECT_EQ(main_.StatusLabel()->text(), QStringLiteral("press play..."));
}

// The tooltip is HTML. At 80, 200 or 2000 pixels wide it still lays out as exactly two lines, the
// raw station name and the raw title, so its "<b>" is shown as text.
TEST_F(StripTest, TheTooltipKeepsEachLineWholeHoweverNarrowAndShowsMarkupAsText) {
    player_.station_name = QStringLiteral("Kavro 데모 1 – Sine Lounge – 화음 10 <b>live</b>");
    player_.title = QStringLiteral("Artist — A rather long title that goes on – and on");
    Q_EMIT player_.NowPlayingChange();
    const QString tooltip = main_.StatusLabel()->toolTip();
    // Each width is checked on a fresh document built from the same tooltip.
    for (const int width : {80, 200, 2000}) {
        SCOPED_TRACE(width);
        QTextDocument shown;
        shown.setHtml(tooltip);
        shown.setTextWidth(width);
        shown.documentLayout()->documentSize();  // lays the lines out
        QStringList lines;
        for (QTextBlock block = shown.begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                lines.append(block.text().mid(line.textStart(), line.textLength()));
            }
        }
        ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(lines[0].trimmed(), player_.station_name);
        EXPECT_EQ(lines[1].trimmed(), player_.title);
    }
}

// The failed read leaves "playing..." in place and shows the failure text in one box, with a full
// stop added.
TEST_F(StripTest, AFailedStateReadIsReportedAndLeavesTheLabel) {
    player_.Report(PlayState::Playing);
    player_.fail_state_read = QStringLiteral("The player is gone");
    player_.Report(PlayState::Buffering);
    EXPECT_EQ(main_.StatusLabel()->text(), QStringLiteral("playing..."));
    ASSERT_EQ(boxes_->shown.size(), 1);
    EXPECT_EQ(boxes_->shown[0].text, QStringLiteral("The player is gone."));
}

// The about box is found as a child of the strip, and opening it shows no message box.
TEST_F(StripTest, DoubleClickOnTheGripShowsTheAboutBox) {
    QTest::mouseDClick(main_.GripZone(), Qt::LeftButton, {}, QPoint(5, 10));
    const auto* about = main_.findChild<AboutDialog*>();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(boxes_->shown.isEmpty());
}

// The grip is dragged with the right button. The strip keeps the grip point under the cursor and
// snaps to an edge of the work area within 29 pixels. Past an edge it is held inside the work
// area, for a strip 264 wide and 20 high.
TEST_F(StripTest, DraggingTheGripMovesTheStripAndSnapsToTheWorkArea) {
    const QRect work_area = main_.screen()->availableGeometry();
    main_.move(work_area.left() + 200, work_area.top() + 200);
    const QPoint grip(5, 10);
    const QPoint press_at = main_.GripZone()->mapToGlobal(grip);
    QTest::mousePress(main_.GripZone(), Qt::RightButton, {}, grip);
    auto move_cursor_to = [&](QPoint global) {
        const QPointF local = main_.GripZone()->mapFromGlobal(QPointF(global));
        QMouseEvent move(QEvent::MouseMove, local, QPointF(global), Qt::NoButton, Qt::RightButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(main_.GripZone(), &move);
    };
    // The press records the grip point, (5, 10), as the offset held under the cursor.
    EXPECT_EQ(main_.MoveStart().offset, grip);

    // Free move.
    move_cursor_to(press_at + QPoint(-50, 40));
    // Moving the cursor by (-50, 40) moves the strip from (200, 200) to (150, 240) in the work
    // area.
    EXPECT_EQ(main_.pos(), QPoint(work_area.left() + 150, work_area.top() + 240));
    // 29 pixels from the left edge: snaps flush.
    move_cursor_to(QPoint(work_area.left() + 29 + grip.x(), press_at.y() + 40));
    EXPECT_EQ(main_.x(), work_area.left());
    // The pointer 31 pixels past where it holds the window lets go.
    move_cursor_to(QPoint(work_area.left() + 31 + grip.x(), press_at.y() + 40));
    EXPECT_EQ(main_.x(), work_area.left() + 31);
    // Dragged on past any edge, the strip stays whole on the screen.
    const QRect screen = main_.screen()->availableGeometry();
    const struct {
        const char* name;
        QPoint cursor;
        QPoint at;
    } beyond[] = {
        {"left", {screen.left() - 238, press_at.y()}, {screen.left(), screen.top() + 200}},
        {"top left", {screen.left() - 500, screen.top() - 500}, screen.topLeft()},
        {"right",
         {screen.right() + 300, screen.top() + 100},
         {screen.right() + 1 - 264, screen.top() + 100 - grip.y()}},
        {"bottom right",
         {screen.right() + 300, screen.bottom() + 300},
         {screen.right() + 1 - 264, screen.bottom() + 1 - 20}},
    };
    // For "right", the x is held at right + 1 - 264, and the y is the cursor's y minus the grip's
    // y, 10.
    for (const auto& step : beyond) {
        SCOPED_TRACE(step.name);
        move_cursor_to(step.cursor);
        EXPECT_EQ(main_.pos(), step.at);
    }
    QTest::mouseRelease(main_.GripZone(), Qt::RightButton, {}, grip);
}

}  // namespace
}  // namespace kavro
