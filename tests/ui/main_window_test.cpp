/*
 * Drives the main strip end to end. Each test builds a `Program` (a fake player, the main window
 * and its picker) against a local HTTP server that serves an encoded station list. It shows the
 * window, waits for the first activation, then acts through widgets, direct calls, timers and real
 * signals. The fixture installs the message-box recorder before each test, so boxes are checked
 * through `boxes_`. `ScopedSettingsFolder` points XDG_CONFIG_HOME at a temporary folder, so
 * settings left by one Program are read by the next within the same test. Ending the program is
 * observed through Application::QuitTaken.
 */
#include "ui/main_window.h"

#include <csignal>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/base64.h"
#include "core/window_placement.h"
#include "desktop/application.h"
#include "desktop/settings.h"
#include "desktop/tray_icon.h"
#include "fake_player.h"
#include "recording_message_boxes.h"
#include "test_http_server.h"
#include "ui/bitmap_slider.h"
#include "ui/hot_zone.h"
#include "ui/station_picker.h"
#include "wait.h"

namespace kavro {
namespace {

using test::HttpAnswer;
using test::TestHttpServer;
using test::WaitUntil;

// Builds a list body as the server sends it: the prefix "KR1" followed by EncodeText of the plain
// list.
QByteArray ListBody(const QByteArray& list_text) {
    return "KR1" + EncodeText(list_text);
}

// One entry per CRLF-ended line, with name and address split at '|'. The addresses show up only in
// the fake player's calls, as "url <address>".
const QByteArray kTwoStations =
    "Kavro One|http://127.0.0.1:1/one\r\n한국 방송|http://127.0.0.1:1/two\r\n";

// The two windows and the player as start-up makes them, against a given server.
struct Program {
    // Members are built in the order they are declared. `player` comes before `main`, so it exists
    // before the window that takes it and is destroyed after it. `picker` binds to the window's
    // own picker once `main` exists, and the spies after it can attach to it.
    explicit Program(const QUrl& list_address)
        : main(player, list_address), picker(*main.Picker()) {}

    // Shows the strip and waits for its first activation to finish.
    void StartAndActivate() {
        main.show();
        main.activateWindow();
        // An ASSERT failure inside this helper returns only from the helper, so the calling test
        // goes on running.
        ASSERT_TRUE(WaitUntil([&] { return handled.count() > 0; }));
    }

    test::FakePlayer player;
    MainWindow main;
    StationPicker& picker;
    QSignalSpy handled{&main, &MainWindow::ActivationHandled};
    // Counts the application's quit requests, so tests can see that the program asked to end.
    QSignalSpy quit_taken{Application::Instance(), &Application::QuitTaken};
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { boxes_ = &test::InstallRecorder(); }

    test::RecordingMessageBoxes* boxes_ = nullptr;
};

TEST_F(MainWindowTest, IsABorderlessStripOnTopCentredOnTheDesktop) {
    TestHttpServer server(HttpAnswer(200, ListBody(kTwoStations)));
    Program program(server.Url());
    program.StartAndActivate();

    const MainWindow& window = program.main;
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The expected strip is 264 by 20 pixels, and the same size is used to work out the centred
    // position below.
    EXPECT_EQ(window.size(), QSize(264, 20));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kavro Radio"));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0xC6, 0xC3, 0xC6));
    // virtualGeometry() spans every screen, so the strip is centred on the whole desktop rather
    // than on the primary screen alone.
    const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    EXPECT_EQ(window.pos(), CentredPosition(desktop, QSize(264, 20)));

    // Later showings keep the window where it was left.
    program.main.move(10, 20);
    // After a move, hiding and showing again must not re-centre the strip. Centring happens only
    // on the first showing.
    program.main.hide();
    program.main.show();
    EXPECT_EQ(window.pos(), QPoint(10, 20));
}

// The user's settings in a folder of the test's own, for the life of the object.
class ScopedSettingsFolder {
public:
    // `folder_` is declared first, so its path exists when the constructor body runs. The
    // destructor body runs before the members are destroyed, so the variable is restored while the
    // folder still exists.
    ScopedSettingsFolder() : previous_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.path()));
    }
    ~ScopedSettingsFolder() { qputenv("XDG_CONFIG_HOME", previous_); }
    ScopedSettingsFolder(const ScopedSettingsFolder&) = delete;
    ScopedSettingsFolder& operator=(const ScopedSettingsFolder&) = delete;

private:
    QTemporaryDir folder_;
    QByteArray previous_;
};

TEST_F(MainWindowTest, ThePlaceTheVolumeAndTheStationAreKeptForTheNextStart) {
    ScopedSettingsFolder settings_folder;
    TestHttpServer server(HttpAnswer(200, ListBody(kTwoStations)));
    // availableGeometry() is the work area, the screen without its panels.
    const QRect work_area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint moved_to = work_area.topLeft() + QPoint(100, 60);
    {
        // The inner scope destroys the first Program before the second is built, so the second
        // reads only what the first left in the settings folder.
        Program first(server.Url());
        first.StartAndActivate();
        // Moved by its grip, a step louder, the second station chosen.
        QWidget* grip = first.main.GripZone();
        // QTest cannot move the mouse with a button held, so the move event is built by hand.
        // Pressing at (5,10) and moving the cursor to moved_to + (5,10) keeps the grab point, so
        // the strip's top-left lands on moved_to.
        QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(5, 10));
        const QPoint cursor = moved_to + QPoint(5, 10);
        QMouseEvent move(QEvent::MouseMove, grip->mapFromGlobal(QPointF(cursor)), QPointF(cursor),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grip, &move);
        QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(cursor));
        ASSERT_EQ(first.main.pos(), moved_to);
        // One step louder: from the starting level 50 to 55, which is checked on the second start.
        QTest::keyClick(&first.main, Qt::Key_Right);
        first.picker.StationCombo()->setCurrentIndex(1);
        first.picker.PlaySelected();
        first.player.Report(PlayState::Transitioning);
        // Lets the queued handling of the reported state run before the window is closed.
        QCoreApplication::processEvents();
        first.main.CloseWindow();
    }

    Program second(server.Url());
    second.StartAndActivate();
    EXPECT_EQ(second.main.pos(), moved_to);
    EXPECT_EQ(second.player.volume, 55);
    EXPECT_EQ(second.main.VolumeSlider()->Value(), 55);
    EXPECT_EQ(second.picker.StationCombo()->currentIndex(), 1);
    // Joining the calls with '|' lets one contains() check cover all of them.
    EXPECT_FALSE(second.player.calls.join(QLatin1Char('|')).contains(QStringLiteral("url")))
        << "nothing plays by itself until the user asks for that";
    // Play starts the station chosen last time.
    second.player.calls.clear();
    QTest::mouseClick(second.main.PlayZone(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(second.player.calls, QStringList{QStringLiteral("url http://127.0.0.1:1/two")});
    EXPECT_EQ(second.picker.ChosenName(), QStringLiteral("한국 방송"));

    // With the tray's item on, the next start plays it at once.
    EXPECT_FALSE(second.main.PlayLastStationAction()->isChecked());
    // Turns the checkable tray item on. The third Program must read it back before it is even
    // shown.
    second.main.PlayLastStationAction()->trigger();
    Program third(server.Url());
    EXPECT_TRUE(third.main.PlayLastStationAction()->isChecked());
    third.StartAndActivate();
    EXPECT_TRUE(third.player.calls.contains(QStringLiteral("url http://127.0.0.1:1/two")))
        << third.player.calls.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes_->shown.isEmpty());
}

TEST_F(MainWindowTest, AStripWhoseScreenIsGoneOrThatLiesOffItComesBackWhole) {
    ScopedSettingsFolder settings_folder;
    TestHttpServer server(HttpAnswer(200, ListBody(kTwoStations)));
    const QRect work_area = QGuiApplication::primaryScreen()->availableGeometry();
    // Each case stores a placement as a screen name and an offset. "HDMI-9" is a screen that does
    // not exist. Two worked cases: an offset of (5000,5000) is pulled back so the strip's
    // bottom-right pixel sits on the work area's inclusive bottomRight(), hence +1-264 and +1-20.
    // An x of -200 is pulled to the left edge while y keeps its 10.
    const struct {
        const char* name;
        QString screen;
        QPoint offset;
        QPoint expected;
    } cases[] = {
        {"a screen that is gone",
         QStringLiteral("HDMI-9"),
         {30, 40},
         work_area.topLeft() + QPoint(30, 40)},
        {"far off the gone screen's corner",
         QStringLiteral("HDMI-9"),
         {5000, 5000},
         work_area.bottomRight() + QPoint(1 - 264, 1 - 20)},
        {"partly off this screen",
         QGuiApplication::primaryScreen()->name(),
         {-200, 10},
         {work_area.left(), work_area.top() + 10}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The placement is written before each Program is built, so each start reads its own case.
        Settings().SetStripPlacement({test.screen, test.offset});
        Program program(server.Url());
        program.StartAndActivate();
        EXPECT_EQ(program.main.pos(), test.expected);
    }
}

TEST_F(MainWindowTest, FirstActivationFillsThePickerOnceAndOnlyOnce) {
    TestHttpServer server(HttpAnswer(200, ListBody(kTwoStations)));
    Program program(server.Url());
    QComboBox& combo = *program.picker.StationCombo();
    // Before the first activation the combo still shows the text it was built with.
    EXPECT_EQ(combo.currentText(), QStringLiteral("stationCombo"));
    program.StartAndActivate();

    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Kavro One"));
    EXPECT_EQ(combo.itemText(1), QStringLiteral("한국 방송"));
    EXPECT_EQ(combo.itemData(1).toByteArray(), QByteArray("http://127.0.0.1:1/two"));
    // An index of -1 with the placeholder text showing means the list is filled but no station is
    // chosen.
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.currentText(), QStringLiteral("듣고자 하는 방송을 선택하세요"));
    EXPECT_TRUE(boxes_->shown.isEmpty());

    // Hiding and showing, another window taking the focus and giving it back, and
    // a modal dialog opened and closed: none of them loads the list again.
    program.main.hide();
    program.main.show();
    QCoreApplication::processEvents();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &other; }));
    program.main.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &program.main; }));
    // The reject after 50 ms ends exec()'s nested loop. Opening and closing the modal picker moves
    // the activation away from the strip and back to it.
    QTimer::singleShot(50, &program.picker, &QDialog::reject);
    program.picker.exec();
    program.main.activateWindow();
    QCoreApplication::processEvents();

    EXPECT_EQ(program.handled.count(), 1);
    // The server's count of requests shows that the list was fetched exactly once.
    EXPECT_EQ(server.Requests(), 1);
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(program.quit_taken.count(), 0);
}

TEST_F(MainWindowTest, FailedDownloadShowsItsMessageThenEndsTheProgram) {
    TestHttpServer server(HttpAnswer(404, "missing"));
    Program program(server.Url());
    // Starts as true, so the check at the end also fails if the box was never shown.
    bool handler_done_when_box_shown = true;
    // Runs when the box is recorded, and notes whether ActivationHandled had already been emitted.
    // The expected false means the box comes up while the activation is still being handled.
    boxes_->on_show = [&](const MessageBoxRequest&) {
        handler_done_when_box_shown = program.handled.count() > 0;
    };
    program.StartAndActivate();

    const MessageBoxRequest expected{
        QStringLiteral("KavroRadio v3"),
        QStringLiteral("방송국 목록을 서버에서 가져오기가 실패하였습니다.\r\n\r\n"
                       "잠시 후 다시 시도해보세요."),
        MessageIcon::None, MessageModality::None};
    ASSERT_EQ(boxes_->shown.size(), 1);
    EXPECT_EQ(boxes_->shown[0], expected);
    EXPECT_FALSE(handler_done_when_box_shown);
    // The list was parsed from the empty text that the failure left.
    EXPECT_EQ(program.picker.StationCombo()->count(), 0);
    EXPECT_EQ(program.picker.StationCombo()->currentText(),
              QStringLiteral("듣고자 하는 방송을 선택하세요"));
    // The request to quit comes only after the box.
    ASSERT_TRUE(WaitUntil([&] { return program.quit_taken.count() == 1; }));
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheProgramWithoutHidingIt) {
    TestHttpServer server(HttpAnswer(200, ListBody(kTwoStations)));
    Program program(server.Url());
    program.StartAndActivate();

    // close() returns false because the close is refused. The window stays visible, and a quit is
    // requested instead.
    EXPECT_FALSE(program.main.close());
    EXPECT_TRUE(program.main.isVisible());
    ASSERT_TRUE(WaitUntil([&] { return program.quit_taken.count() == 1; }));
}

TEST_F(MainWindowTest, QuitWhileAModalDialogIsOpenClosesItAsCancelled) {
    TestHttpServer server(HttpAnswer(200, ListBody(kTwoStations)));
    Program program(server.Url());
    program.StartAndActivate();

    QTimer::singleShot(50, &program.main, [&] { program.main.CloseWindow(); });
    // A fallback after 5 s: if the quit did not close the dialog, exec() would return Accepted and
    // the check would fail.
    QTimer::singleShot(5000, &program.picker, [&] { program.picker.done(QDialog::Accepted); });
    EXPECT_EQ(program.picker.exec(), QDialog::Rejected);
    EXPECT_FALSE(program.picker.isVisible());
    EXPECT_EQ(program.quit_taken.count(), 1);
}

TEST_F(MainWindowTest, TerminationSignalsCloseTheProgramAsTheCloseKeyDoes) {
    TestHttpServer server(HttpAnswer(200, ListBody(kTwoStations)));
    for (const int signal_number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        Program program(server.Url());
        program.StartAndActivate();
        int closes = 0;
        // A new handler is installed in every pass because each pass builds a new Program.
        Application::Instance()->CloseOnTerminationSignals([&] {
            ++closes;
            program.main.CloseWindow();
        });
        // A real signal to this process: without the handler it would end the test run.
        ASSERT_EQ(::kill(::getpid(), signal_number), 0);
        EXPECT_TRUE(WaitUntil([&] { return program.quit_taken.count() == 1; }));
        EXPECT_EQ(closes, 1);
        // The close path ran: the taskbar button went first, the window stays up.
        EXPECT_TRUE(program.main.Tray()->TaskbarButtonHidden());
        // An empty function takes the handlers away again. std::signal returns the handler it
        // replaces, so getting SIG_DFL back below shows the default handling was restored.
        Application::Instance()->CloseOnTerminationSignals({});
    }
    EXPECT_EQ(std::signal(SIGTERM, SIG_DFL), SIG_DFL);
    EXPECT_EQ(std::signal(SIGHUP, SIG_DFL), SIG_DFL);
}

}  // namespace
}  // namespace kavro
