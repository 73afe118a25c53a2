#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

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
    void SetUp() override {
        boxes_ = &test::InstallRecorder();
        main_.show();
        main_.activateWindow();
        ASSERT_TRUE(test::WaitUntil([&] { return activated_.count() == 1; }));
        ASSERT_TRUE(boxes_->shown.isEmpty());
        player_.calls.clear();
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QCoreApplication::sendEvent(&main_, &press);
    }

    test::RecordingMessageBoxes* boxes_ = nullptr;
    test::FakePlayer player_;
    test::TestHttpServer server_{test::HttpAnswer(200, QByteArray())};
    MainWindow main_{player_, server_.Url()};
    QSignalSpy activated_{&main_, &MainWindow::ActivationHandled};
    QSignalSpy quit_taken_{Application::Instance(), &Application::QuitTaken};
};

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
        main_.showNormal();
        bool picker_seen = false;
        if (test.picker_opens) {
            QTimer::singleShot(20, main_.Picker(), [&] {
                picker_seen = main_.Picker()->isVisible();
                main_.Picker()->CloseMarkClicked();
                main_.Picker()->reject();
            });
        }
        QWidget* target = main_.childAt(test.at);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&main_, test.at));
        QCoreApplication::processEvents();

        EXPECT_EQ(player_.calls, test.calls);
        EXPECT_EQ(picker_seen, test.picker_opens);
        EXPECT_EQ(main_.isHidden(), test.hides);
        EXPECT_EQ(quit_taken_.count(), test.quits ? 1 : 0);
    }
}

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

TEST_F(StripTest, KeysStepTheVolumeHideAndQuitWhateverTheModifiers) {
    const Qt::KeyboardModifiers modifier_sets[] = {Qt::NoModifier, Qt::ShiftModifier,
                                                   Qt::ControlModifier, Qt::AltModifier};
    for (const Qt::KeyboardModifiers modifiers : modifier_sets) {
        SCOPED_TRACE(static_cast<int>(modifiers));
        main_.showNormal();
        main_.VolumeSlider()->SetValue(50);
        player_.calls.clear();
        quit_taken_.clear();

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
        ASSERT_TRUE(test::WaitUntil([&] { return quit_taken_.count() == 1; }));
    }
}

TEST_F(StripTest, VolumeStepsAtTheEndsStillWriteThePlayer) {
    main_.VolumeSlider()->SetValue(0);
    Key(Qt::Key_Left);
    main_.VolumeSlider()->SetValue(100);
    Key(Qt::Key_Right);
    EXPECT_EQ(player_.calls,
              (QStringList{QStringLiteral("volume 0"), QStringLiteral("volume 100")}));
}

TEST_F(StripTest, AFailedVolumeWriteIsReportedWithTheSliderAlreadyMoved) {
    main_.VolumeSlider()->SetValue(50);
    player_.fail_volume_write = QStringLiteral("The sound device refused the volume");
    Key(Qt::Key_Right);
    EXPECT_EQ(main_.VolumeSlider()->Value(), 55);
    ASSERT_EQ(boxes_->shown.size(), 1);
    EXPECT_EQ(boxes_->shown[0].text, QStringLiteral("The sound device refused the volume."));
}

TEST_F(StripTest, DraggingTheThumbSetsThePlayersVolumeOncePerMove) {
    BitmapSlider& slider = *main_.VolumeSlider();
    QSignalSpy changed(&slider, &BitmapSlider::ValueDragged);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(37, 8));
    for (const int x : {40, 45, 62}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 8), slider.mapToGlobal(QPointF(x, 8)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &move);
    }
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(62, 8));

    ASSERT_EQ(changed.count(), 3);
    QStringList expected;
    for (const QList<QVariant>& args : changed) {
        expected.append(QStringLiteral("volume %1").arg(args[0].toInt()));
    }
    EXPECT_EQ(player_.calls, expected);
    EXPECT_EQ(player_.volume, slider.Value());
    EXPECT_GT(slider.Value(), 90);
}

TEST_F(StripTest, TheFirstActivationShowsThePlayersVolumeOnTheSlider) {
    EXPECT_EQ(main_.VolumeSlider()->Value(), 50);
    // Code writes to the slider echo nothing back to the player.
    EXPECT_TRUE(player_.calls.isEmpty());
}

TEST_F(StripTest, StatusLabelFollowsThePlayer) {
    EXPECT_EQ(main_.StatusLabel()->text(), QString());
    EXPECT_EQ(main_.StatusLabel()->geometry(), QRect(177, 4, 67, 10));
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

TEST_F(StripTest, AFailedStateReadIsReportedAndLeavesTheLabel) {
    player_.Report(PlayState::Playing);
    player_.fail_state_read = QStringLiteral("The player is gone");
    player_.Report(PlayState::Buffering);
    EXPECT_EQ(main_.StatusLabel()->text(), QStringLiteral("playing..."));
    ASSERT_EQ(boxes_->shown.size(), 1);
    EXPECT_EQ(boxes_->shown[0].text, QStringLiteral("The player is gone."));
}

TEST_F(StripTest, DoubleClickOnTheGripShowsTheAboutBox) {
    QTest::mouseDClick(main_.GripZone(), Qt::LeftButton, {}, QPoint(5, 10));
    const auto* about = main_.findChild<AboutDialog*>();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(boxes_->shown.isEmpty());
}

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
    EXPECT_EQ(main_.MoveStart().offset, grip);

    // Free move.
    move_cursor_to(press_at + QPoint(-50, 40));
    EXPECT_EQ(main_.pos(), QPoint(work_area.left() + 150, work_area.top() + 240));
    // 29 pixels from the left edge: snaps flush.
    move_cursor_to(QPoint(work_area.left() + 29 + grip.x(), press_at.y() + 40));
    EXPECT_EQ(main_.x(), work_area.left());
    // The pointer 31 pixels past where it holds the window lets go.
    move_cursor_to(QPoint(work_area.left() + 31 + grip.x(), press_at.y() + 40));
    EXPECT_EQ(main_.x(), work_area.left() + 31);
    QTest::mouseRelease(main_.GripZone(), Qt::RightButton, {}, grip);
}

}  // namespace
}  // namespace kavro
