#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>

#include "desktop/application.h"
#include "desktop/tray_icon.h"
#include "fake_player.h"
#include "kavro_config.h"
#include "recording_message_boxes.h"
#include "test_http_server.h"
#include "ui/main_window.h"
#include "wait.h"

namespace kavro {
namespace {

// Takes the addresses the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void Open(const QUrl& url) { opened.append(url); }
};

class TrayMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::InstallRecorder();
        main_.show();
        main_.activateWindow();
        ASSERT_TRUE(test::WaitUntil([&] { return activated_.count() == 1; }));
        main_.move(300, 200);
    }

    bool InTray() const { return main_.isHidden() && main_.isMinimized(); }

    test::FakePlayer player_;
    test::TestHttpServer server_{test::HttpAnswer(200, QByteArray())};
    MainWindow main_{player_, server_.Url()};
    QSignalSpy activated_{&main_, &MainWindow::ActivationHandled};
    QSignalSpy quit_taken_{Application::Instance(), &Application::QuitTaken};
    TrayIcon& tray_ = *main_.Tray();
};

TEST_F(TrayMenuTest, TheMenuHoldsItsItemsInOrderWithTheShowItemAsDefault) {
    QStringList items;
    for (const QAction* action : main_.TrayMenu()->actions()) {
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(
        items,
        (QStringList{QStringLiteral("라디오 보이기(&V)"), QStringLiteral("-"),
                     QStringLiteral("재생"), QStringLiteral("정지"), QStringLiteral("취침 예약"),
                     QStringLiteral("-"), QStringLiteral("라디오 위치 초기화"),
                     QCoreApplication::translate("kavro::TrayMenu", "Station List…"),
                     QStringLiteral("-"), QStringLiteral("최근 들은 곡"), QStringLiteral("곡 알림"),
                     QStringLiteral("시작할 때 마지막 방송 재생"), QStringLiteral("-"),
                     QStringLiteral("도움말"), QStringLiteral("-"), QStringLiteral("종료(&X)")}));
    EXPECT_EQ(main_.TrayMenu()->defaultAction(), main_.ShowAction());
    EXPECT_FALSE(main_.TrayMenu()->separatorsCollapsible());
    EXPECT_EQ(tray_.PopupMenu(), main_.TrayMenu());
    EXPECT_EQ(tray_.Hint(), QStringLiteral("Kavro Radio"));
    EXPECT_EQ(tray_.ShownFrame(), 0);
    EXPECT_TRUE(tray_.IconVisible());
    EXPECT_EQ(tray_.CycleInterval(), 500);
}

TEST_F(TrayMenuTest, TheStripGoesIntoTheTrayAndComesBackWhereItWas) {
    main_.MinimiseToTray();
    EXPECT_TRUE(InTray());

    main_.ShowAction()->trigger();
    EXPECT_TRUE(main_.isVisible());
    EXPECT_FALSE(main_.isMinimized());
    EXPECT_EQ(main_.pos(), QPoint(300, 200));

    // Shown already: hidden and shown again, in place.
    main_.ShowAction()->trigger();
    EXPECT_TRUE(main_.isVisible());
    EXPECT_EQ(main_.pos(), QPoint(300, 200));

    // A double-click on the icon runs the default item.
    main_.MinimiseToTray();
    tray_.HandleActivation(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(main_.isVisible());
    EXPECT_FALSE(main_.isMinimized());
    EXPECT_EQ(activated_.count(), 1);
}

TEST_F(TrayMenuTest, ASingleClickOnTheIconHidesTheStripOrBringsItBack) {
    tray_.HandleActivation(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(InTray());
    tray_.HandleActivation(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(main_.isVisible());
    EXPECT_FALSE(main_.isMinimized());
    EXPECT_EQ(main_.pos(), QPoint(300, 200));

    // An XEmbed tray reports a double-click as a click, then the double-click:
    // the strip ends on show whichever state it started in.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "in the tray");
        if (!shown) {
            main_.MinimiseToTray();
        }
        tray_.HandleActivation(QSystemTrayIcon::Trigger);
        tray_.HandleActivation(QSystemTrayIcon::DoubleClick);
        EXPECT_TRUE(main_.isVisible());
        EXPECT_FALSE(main_.isMinimized());
    }

    // Minimised to the taskbar (no tray at that moment): a click brings it back.
    main_.showMinimized();
    tray_.HandleActivation(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(main_.isVisible());
    EXPECT_FALSE(main_.isMinimized());
}

TEST_F(TrayMenuTest, PlayAndStopInTheMenuDoWhatTheStripsButtonsDo) {
    player_.calls.clear();
    main_.TrayPlayAction()->trigger();
    main_.TrayStopAction()->trigger();
    EXPECT_EQ(player_.calls, (QStringList{QStringLiteral("play"), QStringLiteral("stop")}));
    // From the tray, with the strip hidden, as well.
    main_.MinimiseToTray();
    main_.TrayPlayAction()->trigger();
    EXPECT_EQ(player_.calls.size(), 3);
    EXPECT_TRUE(InTray());
}

TEST_F(TrayMenuTest, WithoutATrayTheStripGoesToTheTaskbarInsteadAndFollowsATrayThatComes) {
    // The host is asked at the moment of the action, not once at start.
    bool host = false;
    TrayIcon::SetHostProbe([&] { return host; });
    struct RestoreProbe {
        ~RestoreProbe() { TrayIcon::SetHostProbe({}); }
    } restore_probe;

    for (const bool down_key : {false, true}) {
        SCOPED_TRACE(down_key ? "the Down key" : "the minimise zone");
        if (down_key) {
            main_.HandleKey(Qt::Key_Down, Qt::NoModifier);
        } else {
            main_.MinimiseToTray();
        }
        // Iconified: still shown in the taskbar, never hidden for good.
        EXPECT_FALSE(main_.isHidden());
        EXPECT_TRUE(main_.isMinimized());
        EXPECT_FALSE(main_.Tray()->TaskbarButtonHidden());
        main_.ShowAction()->trigger();
        EXPECT_FALSE(main_.isMinimized());
        EXPECT_TRUE(main_.isVisible());
    }

    host = true;
    main_.HandleKey(Qt::Key_Down, Qt::NoModifier);
    EXPECT_TRUE(InTray());
    main_.ShowAction()->trigger();
    EXPECT_TRUE(main_.isVisible());
    EXPECT_FALSE(main_.isMinimized());
}

TEST_F(TrayMenuTest, ResetShowsTheStripAtTheCornerFromTheTrayOrTheTaskbar) {
    for (const bool in_tray : {true, false}) {
        SCOPED_TRACE(in_tray ? "from the tray" : "from the taskbar");
        main_.ShowAction()->trigger();
        main_.move(40, 50);
        if (in_tray) {
            main_.MinimiseToTray();
        } else {
            main_.showMinimized();
        }
        main_.ResetPositionAction()->trigger();
        EXPECT_FALSE(main_.isHidden());
        EXPECT_FALSE(main_.isMinimized());
        EXPECT_EQ(main_.pos(), QPoint(0, 0));
    }

    // From the shown state the reset keeps the normal state.
    main_.move(40, 50);
    main_.ResetPositionAction()->trigger();
    EXPECT_EQ(main_.pos(), QPoint(0, 0));
    EXPECT_FALSE(main_.isMinimized());
}

TEST_F(TrayMenuTest, ExitEndsTheProgramFromEitherStateAfterHidingTheTaskbarButton) {
    // In the tray there is no taskbar button to hide; shown, there is.
    for (const bool in_tray : {true, false}) {
        SCOPED_TRACE(in_tray);
        quit_taken_.clear();
        main_.ShowAction()->trigger();
        if (in_tray) {
            main_.MinimiseToTray();
        }
        main_.ExitAction()->trigger();
        EXPECT_EQ(tray_.TaskbarButtonHidden(), !in_tray);
        ASSERT_TRUE(test::WaitUntil([&] { return quit_taken_.count() == 1; }));
    }
}

TEST_F(TrayMenuTest, TheReadMeOpensThroughTheDesktop) {
    // The program's own installed page, not a web address that may not exist.
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
    main_.HomePageAction()->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_TRUE(QFileInfo(recorder.opened[0].toLocalFile()).isFile());
    EXPECT_EQ(recorder.opened[0].fileName(), QStringLiteral("README.md"));
    EXPECT_TRUE(main_.isVisible());
}

TEST_F(TrayMenuTest, TheIconAnimatesExactlyWhileAStreamPlays) {
    QSignalSpy frames(&tray_, &TrayIcon::FrameShown);
    player_.Report(PlayState::Transitioning);
    EXPECT_FALSE(tray_.CycleIcons());

    player_.Report(PlayState::Playing);
    EXPECT_TRUE(tray_.CycleIcons());
    EXPECT_TRUE(tray_.CycleTimerRunning());
    tray_.AdvanceFrame();
    tray_.AdvanceFrame();
    EXPECT_EQ(tray_.ShownFrame(), 2);

    // Further reports of playing do not restart the running animation.
    frames.clear();
    player_.Report(PlayState::Playing);
    player_.Report(PlayState::Playing);
    EXPECT_TRUE(frames.isEmpty());
    EXPECT_EQ(tray_.ShownFrame(), 2);

    // Stopping keeps the frame on show; the next start begins at frame 0.
    player_.Report(PlayState::Stopped);
    EXPECT_FALSE(tray_.CycleIcons());
    EXPECT_FALSE(tray_.CycleTimerRunning());
    EXPECT_EQ(tray_.ShownFrame(), 2);
    player_.Report(PlayState::Buffering);
    EXPECT_FALSE(tray_.CycleIcons());
    player_.Report(PlayState::Playing);
    EXPECT_EQ(tray_.ShownFrame(), 0);
}

TEST_F(TrayMenuTest, TheSecondStateReadDecidesTheAnimation) {
    // The label follows the first read and the animation the second, so a player
    // that moved on in between leaves them telling different states.
    player_.states_to_read = {PlayState::Buffering, PlayState::Playing};
    player_.Report(PlayState::Buffering);
    EXPECT_EQ(main_.StatusLabel()->text(), QStringLiteral("buffering..."));
    EXPECT_TRUE(tray_.CycleIcons());
    EXPECT_TRUE(player_.states_to_read.isEmpty());
}

}  // namespace
}  // namespace kavro

#include "tray_menu_test.moc"
