// The station list as the strip loads it: at the first activation, from the tray's
// station-list item and when another list is handed over; from web servers and from
// files; and how each way of failing leaves the picker, the slider and the program.
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "core/base64.h"
#include "desktop/application.h"
#include "desktop/settings.h"
#include "fake_player.h"
#include "net/station_list_source.h"
#include "recording_message_boxes.h"
#include "test_http_server.h"
#include "ui/bitmap_slider.h"
#include "ui/main_window.h"
#include "ui/station_list_dialog.h"
#include "ui/station_picker.h"
#include "wait.h"

namespace kavro {
namespace {

using test::HttpAnswer;
using test::TestHttpServer;
using test::WaitUntil;

const QString kFailureText = QStringLiteral(
    "방송국 목록을 서버에서 가져오기가 실패하였습니다.\r\n\r\n잠시 후 다시 시도해보세요.");
const QString kPrompt = QStringLiteral("듣고자 하는 방송을 선택하세요");
const QString kIndexError = QStringLiteral("목록 인덱스가 범위를 벗어났습니다 (1)");

// The system's reason for a missing file, in the desktop's language.
QString NoSuchFile() {
    // strerror wording depends on the C library and the locale, so the expected reason is read at
    // run time and converted with the local 8-bit codec rather than written out.
    return QString::fromLocal8Bit(std::strerror(ENOENT));
}

// Server answers carry the "KR1" prefix before the encoded text, while the local files written by
// WriteList are plain text with no prefix; tests expect both kinds of list to load.
QByteArray Encoded(const QByteArray& list_text) {
    return "KR1" + EncodeText(list_text);
}

// A complete raw HTTP 200 response with a text/html type and a Content-Length taken from the body,
// so the server sends a well-formed page that the loader must refuse as a web page.
QByteArray HtmlAnswer(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Reads item texts in index order and ignores the edit text, so the prompt never appears among the
// names and a whole list compares with one QStringList.
QStringList Names(const QComboBox& combo) {
    QStringList names;
    for (int i = 0; i < combo.count(); ++i) {
        names.append(combo.itemText(i));
    }
    return names;
}

// The "kavro.startup" lines the program logs while the object lives.
class StartupLog {
public:
    // The handler is a captureless lambda, so it can convert to the QtMessageHandler function
    // pointer; it reaches this object's list only through the static lines_. A second live
    // StartupLog would redirect lines_ to itself, and the first one's destructor would then null
    // it.
    StartupLog() {
        QLoggingCategory::setFilterRules(QStringLiteral("kavro.startup.info=true"));
        lines_ = &lines;
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString& message) {
                if (QLatin1String(context.category) == QLatin1String("kavro.startup")) {
                    // Messages of other categories are dropped, not passed on to previous_, so
                    // other logging is silent while the object lives.
                    lines_->append(message);
                }
            });
    }
    ~StartupLog() {
        // The old handler goes back first, so no message can reach the lambda after lines_ is
        // nulled below.
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        lines_ = nullptr;
    }
    StartupLog(const StartupLog&) = delete;
    StartupLog& operator=(const StartupLog&) = delete;

    QStringList lines;

private:
    // Static because the handler cannot capture; it is non-null only while a StartupLog exists.
    static inline QStringList* lines_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

struct Program {
    // Member order matters: player is declared before main, which is built with it; picker and
    // combo then refer into main; the spies come last and attach to an existing window and to the
    // application.
    explicit Program(const QUrl& list_address)
        : main(player, list_address), picker(*main.Picker()) {}

    // Showing and activating the strip starts the first loading. The wait ends at the first
    // ActivationHandled signal. A failed ASSERT returns only from this method, so the calling test
    // goes on after it.
    void StartAndActivate() {
        main.show();
        main.activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return handled.count() > 0; }));
    }

    // Hands another list over and waits until its outcome is told: the refusal,
    // empty when the list is shown.
    QString Reload(const QUrl& address) {
        // Shared ownership keeps the result slot alive even if the callback runs after Reload has
        // returned. On a timeout, value_or yields "never told", which never equals the empty
        // string that callers expect for success.
        const auto told = std::make_shared<std::optional<QString>>();
        main.ReloadStationList(address, [told](const QString& refusal) { *told = refusal; });
        EXPECT_TRUE(WaitUntil([&] { return told->has_value(); }));
        return told->value_or(QStringLiteral("never told"));
    }

    test::FakePlayer player;
    MainWindow main;
    StationPicker& picker;
    QComboBox& combo = *picker.StationCombo();
    // Counts ActivationHandled signals. StartAndActivate waits on this, and the quit test expects
    // zero when the window closes mid-download.
    QSignalSpy handled{&main, &MainWindow::ActivationHandled};
    // Counts QuitTaken on the application. The tests expect exactly one after a failed first load
    // and none after a failed reload.
    QSignalSpy quit_taken{Application::Instance(), &Application::QuitTaken};
};

class StationListLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Message boxes are recorded rather than shown, so tests read boxes_->shown and never
        // block on a modal box.
        boxes_ = &test::InstallRecorder();
        ASSERT_TRUE(folder_.isValid());
    }

    QString WriteList(const QString& name, const QByteArray& text) {
        const QString path = folder_.filePath(name);
        QFile file(path);
        // The path is returned even if writing failed; the EXPECT only records the failure, and
        // the test goes on to load whatever was written.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        return path;
    }

    test::RecordingMessageBoxes* boxes_ = nullptr;
    QTemporaryDir folder_;
};

TEST_F(StationListLoadingTest, QuitDuringTheDownloadEndsItAtOnceWithoutAFailureBox) {
    // A server that takes the request and never answers.
    TestHttpServer server(HttpAnswer(200, Encoded("A|http://a\n")));
    // Ten minutes keeps the request pending far beyond the test's run, so only the quit can end
    // the download.
    server.SetDelay(std::chrono::minutes(10));
    // Held in an optional so the program can be destroyed partway through the test, which is when
    // the pending callback must fire.
    std::optional<Program> program;
    program.emplace(server.Url());
    program->player.volume = 35;
    // A later start handed this list over before the strip was first activated.
    const auto told = std::make_shared<std::optional<QString>>();
    // Handed over before the first activation, this address becomes the one the first loading
    // fetches, and its callback stays pending with it.
    program->main.ReloadStationList(server.Url(),
                                    [told](const QString& refusal) { *told = refusal; });
    QElapsedTimer since_quit;
    // After 300 ms the download is still outstanding; since_quit is started right before the close
    // so that the quit's latency is measured.
    QTimer::singleShot(300, &program->main, [&] {
        since_quit.start();
        program->main.CloseWindow();
    });
    program->main.show();
    program->main.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return program->quit_taken.count() > 0; }));

    // Under a second shows the quit did not wait for the ten-minute download.
    EXPECT_LT(since_quit.elapsed(), 1000);
    // Lets any queued failure box or second quit arrive before they are checked for.
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes_->shown.isEmpty());
    EXPECT_EQ(program->quit_taken.count(), 1);
    // Nothing of the list was shown; the slider was synced before the download.
    EXPECT_EQ(program->handled.count(), 0);
    EXPECT_EQ(program->combo.count(), 0);
    EXPECT_EQ(program->main.VolumeSlider()->Value(), 35);
    // The refusal is not delivered at close; it comes only when the program object is destroyed
    // below.
    EXPECT_FALSE(told->has_value());

    // The program ends: the later start hears that its list was not used.
    program.reset();
    ASSERT_TRUE(told->has_value());
    EXPECT_EQ(**told, QStringLiteral("The player ended before the list was loaded"));
}

TEST_F(StationListLoadingTest, ABadLineIsReportedOnceAfterTheWholeListWithTheVolumeSynced) {
    TestHttpServer server(HttpAnswer(
        200, Encoded("A|http://a\n\n   \nno address\nB|http://b\n\t\nalso none|\nC|http://c\n")));
    Program program(server.Url());
    program.player.volume = 50;
    int slider_when_reported = -1;
    QStringList names_when_reported;
    // The hook runs when the box is requested, capturing the slider and the names at that moment.
    // This shows the whole list and the volume were in place before the error was reported.
    boxes_->on_show = [&](const MessageBoxRequest&) {
        slider_when_reported = program.main.VolumeSlider()->Value();
        names_when_reported = Names(program.combo);
    };
    StartupLog log;
    program.StartAndActivate();

    ASSERT_EQ(boxes_->shown.size(), 1);
    EXPECT_EQ(boxes_->shown[0],
              (MessageBoxRequest{QStringLiteral("Kavro Radio"), kIndexError, MessageIcon::Error,
                                 MessageModality::Application}));
    const QStringList all = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    EXPECT_EQ(names_when_reported, all);
    EXPECT_EQ(slider_when_reported, 50);
    EXPECT_EQ(Names(program.combo), all);
    // After loading, no station is chosen and the field shows the prompt instead.
    EXPECT_EQ(program.combo.currentIndex(), -1);
    EXPECT_EQ(program.combo.currentText(), kPrompt);
    EXPECT_EQ(log.lines,
              QStringList{QStringLiteral("station list shown: 3 stations, then an error")});
    // A list with bad lines still counts as loaded, so the program is not asked to quit.
    EXPECT_FALSE(Application::Instance()->QuitRequested());
}

TEST_F(StationListLoadingTest, AWebPageAtStartIsAFailedDownloadThatSaysSo) {
    TestHttpServer server(HtmlAnswer("<!DOCTYPE html><html><body>Log in</body></html>"));
    Program program(server.Url());
    program.StartAndActivate();

    ASSERT_EQ(boxes_->shown.size(), 1);
    // This caption differs from the "Kavro Radio" caption of the bad-line box; the tests hold each
    // failure kind to its own caption.
    EXPECT_EQ(boxes_->shown[0].caption, QStringLiteral("KavroRadio v3"));
    EXPECT_EQ(
        boxes_->shown[0].text,
        kFailureText + QStringLiteral("\r\n\r\n") +
            QCoreApplication::translate("StationListLoading",
                                        "The address gave a web page instead of a station list."));
    EXPECT_EQ(program.combo.count(), 0);
    EXPECT_EQ(program.combo.currentText(), kPrompt);
    // A failed first download ends the program: QuitTaken must fire exactly once.
    ASSERT_TRUE(WaitUntil([&] { return program.quit_taken.count() == 1; }));
}

TEST_F(StationListLoadingTest, APlainLocalListIsShownAndPlayedByPathAndByFileUrl) {
    // A plain file with no "KR1" prefix. The file name contains a space, and the "#" line and the
    // blank line must be skipped, leaving two stations.
    const QString path = WriteList(
        QStringLiteral("my stations.txt"),
        "# mine\nLocal One|file:///srv/music/one.ogg\n\n한국 방송|http://127.0.0.1:1/two\n");
    // The same file is given once as typed text, turned into an address by
    // StationListAddressFromText, and once as a file URL; both must give the same result.
    for (const QUrl& address : {StationListAddressFromText(path), QUrl::fromLocalFile(path)}) {
        SCOPED_TRACE(address.toString().toStdString());
        // A fresh program on each pass, so the local-files permission and the player calls start
        // empty every time.
        Program program(address);
        StartupLog log;
        program.StartAndActivate();

        EXPECT_TRUE(boxes_->shown.isEmpty());
        EXPECT_EQ(Names(program.combo),
                  (QStringList{QStringLiteral("Local One"), QStringLiteral("한국 방송")}));
        EXPECT_EQ(log.lines, QStringList{QStringLiteral("station list shown: 2 stations")});
        // The user chose a list on this computer: its local stations may play.
        EXPECT_TRUE(program.player.LocalFilesAllowed());
        program.picker.show();
        program.combo.setCurrentIndex(0);
        program.picker.OpenButton()->click();
        // Index 0 holds a file: URL, and with local files allowed the player is handed it as is.
        EXPECT_EQ(program.player.calls,
                  QStringList{QStringLiteral("url file:///srv/music/one.ogg")});
    }
}

TEST_F(StationListLoadingTest, AReloadThatFailsKeepsTheOldListAndTheProgram) {
    const QByteArray two = Encoded("One|http://a/1\nTwo|http://a/2\n");
    TestHttpServer good(HttpAnswer(200, two));
    Program program(good.Url());
    program.StartAndActivate();
    ASSERT_EQ(program.combo.count(), 2);
    // The second station is chosen so each failed reload can be checked to leave that choice
    // alone.
    program.combo.setCurrentIndex(1);

    TestHttpServer missing(HttpAnswer(404, "gone"));
    TestHttpServer portal(HtmlAnswer("<html>portal</html>"));
    const QString none = folder_.filePath(QStringLiteral("none.txt"));
    const QString passwd =
        WriteList(QStringLiteral("passwd"), "root:x:0:0:root:/root:/bin/bash\nbin:x:2:2::/bin:\n");
    const QString blank = WriteList(QStringLiteral("blank.txt"), "# nothing yet\n\n");
    const QString file_failure = QStringLiteral("방송국 목록을 읽을 수 없습니다.\r\n\r\n");
    // One row per way of failing. Each row gives the expected box text, split into two parts when
    // the second part is compared separately, and a fragment that the refusal passed to the caller
    // must contain.
    const struct {
        const char* name;
        QUrl address;
        QString box;      // the whole text, or its start when `box_end` is set
        QString box_end;  // the end of the text
        QString refusal;  // what the caller hears, in part
    } cases[] = {
        {"missing on the server", missing.Url(), kFailureText, {}, QStringLiteral("404")},
        {"a web page", portal.Url(), kFailureText + QStringLiteral("\r\n\r\n"),
         QStringLiteral("이 주소는 방송국 목록이 아닌 웹 페이지를 보내왔습니다."),
         QStringLiteral("web page")},
        // A file is no server: the box names it and says what the system said.
        {"a missing file", QUrl::fromLocalFile(none), file_failure,
         QStringLiteral("Cannot read %1: %2").arg(none, NoSuchFile()), NoSuchFile()},
        {"a file of other text",
         QUrl::fromLocalFile(passwd),
         QStringLiteral("%1에는 방송국이 하나도 없습니다. 보이던 방송국은 그대로 둡니다.")
             .arg(passwd),
         {},
         QStringLiteral("holds no station")},
        {"a list of comments only",
         QUrl::fromLocalFile(blank),
         QStringLiteral("%1에는 방송국이 하나도 없습니다. 보이던 방송국은 그대로 둡니다.")
             .arg(blank),
         {},
         QStringLiteral("holds no station")},
    };
    // Every case runs against the same program, so the old list and the chosen index have to
    // survive each failure in turn; the recorded boxes are cleared per case.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        boxes_->shown.clear();
        std::optional<QString> refusal;
        QStringList names_when_told;
        program.main.ReloadStationList(test.address, [&](const QString& why) {
            refusal = why;
            // Told before any box waits for the user.
            EXPECT_TRUE(boxes_->shown.isEmpty());
        });
        ASSERT_TRUE(WaitUntil([&] { return refusal.has_value(); }));

        // Each failed reload reports itself in exactly one box.
        ASSERT_EQ(boxes_->shown.size(), 1);
        EXPECT_EQ(boxes_->shown[0].caption, QStringLiteral("KavroRadio v3"));
        if (test.box_end.isEmpty()) {
            EXPECT_EQ(boxes_->shown[0].text, test.box);
        } else {
            EXPECT_EQ(boxes_->shown[0].text, test.box + test.box_end);
        }
        ASSERT_TRUE(refusal.has_value());
        EXPECT_TRUE(refusal->contains(test.refusal)) << refusal->toStdString();
        EXPECT_EQ(Names(program.combo),
                  (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
        EXPECT_EQ(program.combo.currentIndex(), 1) << "the user's choice stays";
    }
    // Flushes any queued quit request before checking that no failed reload asked the program to
    // end.
    QCoreApplication::processEvents();
    EXPECT_EQ(program.quit_taken.count(), 0);
    EXPECT_FALSE(Application::Instance()->QuitRequested());

    // A list that loads is used, and said to be.
    EXPECT_EQ(program.Reload(good.Url()), QString());
}

TEST_F(StationListLoadingTest, AMissingListFileAtStartNamesItselfAndEndsInFailure) {
    const QString none = folder_.filePath(QStringLiteral("gone.txt"));
    // The file is never written, so at start the loader meets a missing file rather than an empty
    // one.
    Program program(QUrl::fromLocalFile(none));
    program.StartAndActivate();

    ASSERT_EQ(boxes_->shown.size(), 1);
    // The box starts with the file-read heading, followed by "Cannot read", the path and the
    // system's reason; the caption is not checked here.
    EXPECT_EQ(boxes_->shown[0].text,
              QStringLiteral("방송국 목록을 읽을 수 없습니다.\r\n\r\nCannot read %1: %2")
                  .arg(none, NoSuchFile()));
    ASSERT_TRUE(WaitUntil([&] { return program.quit_taken.count() == 1; }));
}

TEST_F(StationListLoadingTest, AReloadReplacesTheListWithTheSameErrorsAsAtStart) {
    TestHttpServer good(HttpAnswer(200, Encoded("One|http://a/1\n")));
    Program program(good.Url());
    program.StartAndActivate();
    // A list from a web server does not let the player open local files.
    EXPECT_FALSE(program.player.LocalFilesAllowed());

    // "broken" has no separator, so X and Y load and one error box follows, as at start.
    const QString local =
        WriteList(QStringLiteral("l.txt"), "X|file:///x.ogg\nbroken\nY|http://y\n");
    StartupLog log;
    // A list that loads with a bad line still counts as used, so the refusal is empty.
    EXPECT_EQ(program.Reload(QUrl::fromLocalFile(local)), QString());
    EXPECT_EQ(Names(program.combo), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    EXPECT_EQ(program.combo.currentText(), kPrompt);
    ASSERT_EQ(boxes_->shown.size(), 1);
    EXPECT_EQ(boxes_->shown[0].text, kIndexError);
    EXPECT_TRUE(program.player.LocalFilesAllowed());

    // Back to a list from the web: its file: stations would not be the user's own.
    EXPECT_EQ(program.Reload(good.Url()), QString());
    EXPECT_EQ(Names(program.combo), QStringList{QStringLiteral("One")});
    EXPECT_FALSE(program.player.LocalFilesAllowed());
    // One log line per shown list. The count is printed as a bare number, so one station reads "1
    // stations".
    EXPECT_EQ(log.lines,
              (QStringList{QStringLiteral("station list shown: 2 stations, then an error"),
                           QStringLiteral("station list shown: 1 stations")}));
    // Two requests to good: one for the first loading and one for the reload back to it.
    EXPECT_EQ(good.Requests(), 2);
}

TEST_F(StationListLoadingTest, AListHandedOverBeforeTheFirstActivationIsTheOneLoaded) {
    TestHttpServer first(HttpAnswer(200, Encoded("First|http://a/1\n")));
    TestHttpServer second(HttpAnswer(200, Encoded("Second|http://a/2\n")));
    Program program(first.Url());
    // Handed over with no callback, before the first activation.
    program.main.ReloadStationList(second.Url());
    program.StartAndActivate();
    EXPECT_EQ(Names(program.combo), QStringList{QStringLiteral("Second")});
    // The first server is never asked, because the handed-over address replaced the start address
    // before any download began.
    EXPECT_EQ(first.Requests(), 0);

    // Handed over while a list loads: loaded once that one is done.
    TestHttpServer slow(HttpAnswer(200, Encoded("Slow|http://a/3\n")));
    // Slow answers after 300 ms; the timer hands over the first list at 100 ms, while slow is
    // still loading.
    slow.SetDelay(std::chrono::milliseconds(300));
    QTimer::singleShot(100, &program.main, [&] { program.main.ReloadStationList(first.Url()); });
    QStringList names_when_told;
    program.main.ReloadStationList(slow.Url(),
                                   [&](const QString&) { names_when_told = Names(program.combo); });
    ASSERT_TRUE(WaitUntil([&] { return !names_when_told.isEmpty(); }));
    // At that point only Slow is shown; the list handed over midway has not replaced it yet.
    EXPECT_EQ(names_when_told, QStringList{QStringLiteral("Slow")});
    // The list handed over during the slow load is loaded only after that load is done, replacing
    // Slow.
    ASSERT_TRUE(WaitUntil([&] { return program.combo.itemText(0) == QStringLiteral("First"); }));
}

class SettingsFolder {
public:
    // XDG_CONFIG_HOME points at a fresh temporary folder, so Settings reads and writes there and
    // starts empty. The folder member is constructed before the body runs and uses its path.
    SettingsFolder() : previous_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.path()));
    }
    ~SettingsFolder() {
        // qgetenv gives a null array when the variable was unset, so it is unset again rather than
        // left set to an empty value.
        if (previous_.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", previous_);
        }
    }
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;

    QString Path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    QByteArray previous_;
};

// Acts on the station-list dialog once it is open, as a user would.
void WhenTheDialogOpens(std::function<void(StationListDialog&)> act) {
    // The tray item runs the dialog modally, so trigger() does not return until it closes. The
    // zero timer queues the action for the dialog's own event loop, and the wait polls until the
    // active modal widget is the dialog.
    QTimer::singleShot(0, [act] {
        ASSERT_TRUE(WaitUntil([] {
            return qobject_cast<StationListDialog*>(QApplication::activeModalWidget()) != nullptr;
        }));
        act(*qobject_cast<StationListDialog*>(QApplication::activeModalWidget()));
    });
}

TEST_F(StationListLoadingTest, TheTrayItemStoresTheChosenListAndLoadsItAtOnce) {
    SettingsFolder settings_folder;
    TestHttpServer good(HttpAnswer(200, Encoded("One|http://a/1\n")));
    Program program(good.Url());
    program.StartAndActivate();
    // The item is found by its object name in the tray menu.
    auto* item = program.main.TrayMenu()->findChild<QAction*>(QStringLiteral("stationListAction"));
    ASSERT_NE(item, nullptr);
    // Among the window's items, before the exit item.
    const QList<QAction*> items = program.main.TrayMenu()->actions();
    // Index order in the menu: after the reset-position item and before the exit item.
    EXPECT_LT(items.indexOf(program.main.ResetPositionAction()), items.indexOf(item));
    EXPECT_LT(items.indexOf(item), items.indexOf(program.main.ExitAction()));

    // Cancelled: nothing changes.
    WhenTheDialogOpens([](StationListDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("addressEdit"))->setText(QStringLiteral("/x"));
        dialog.reject();
    });
    item->trigger();
    EXPECT_EQ(Names(program.combo), QStringList{QStringLiteral("One")});
    // Cancelling writes no settings file at all.
    EXPECT_FALSE(QFile::exists(Settings::FilePath()));

    const QString path =
        WriteList(QStringLiteral("mine.txt"), "Mine|http://m/1\nAlso|http://m/2\n");
    WhenTheDialogOpens([&](StationListDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("addressEdit"));
        auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // It starts from the list in use; an empty field cannot be confirmed.
        EXPECT_EQ(edit->text(), good.Url().toString());
        edit->clear();
        EXPECT_FALSE(ok->isEnabled());
        edit->setText(path);
        ok->click();
    });
    item->trigger();

    // Loading after OK is asynchronous, so the test waits for the new count before checking.
    ASSERT_TRUE(WaitUntil([&] { return program.combo.count() == 2; }));
    EXPECT_TRUE(boxes_->shown.isEmpty());
    EXPECT_EQ(Names(program.combo), (QStringList{QStringLiteral("Mine"), QStringLiteral("Also")}));
    EXPECT_EQ(Settings::FilePath(),
              settings_folder.Path() + QStringLiteral("/kavro-radio/kavro-radio.conf"));
    QFile stored(Settings::FilePath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The choice is stored as an encoded file URL under the General group, even though a plain
    // path was typed.
    EXPECT_EQ(stored.readAll(),
              "[General]\nstationList=" + QUrl::fromLocalFile(path).toEncoded() + "\n");
    // Reading the stored text back through StationListAddressFromText gives the same file URL that
    // was loaded.
    EXPECT_EQ(StationListAddressFromText(Settings().StationList()), QUrl::fromLocalFile(path));

    // A list that cannot be read is not kept: the next start would end at its box.
    WhenTheDialogOpens([&](StationListDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("addressEdit"))
            ->setText(folder_.filePath(QStringLiteral("typo.txt")));
        dialog.accept();
    });
    item->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !boxes_->shown.isEmpty(); }));
    ASSERT_EQ(boxes_->shown.size(), 1);
    EXPECT_EQ(boxes_->shown[0].caption, QStringLiteral("KavroRadio v3"));
    EXPECT_EQ(Names(program.combo), (QStringList{QStringLiteral("Mine"), QStringLiteral("Also")}));
    // After the failure the stored setting still names the last list that loaded, and the shown
    // list and the program are untouched.
    EXPECT_EQ(StationListAddressFromText(Settings().StationList()), QUrl::fromLocalFile(path));
    EXPECT_EQ(program.quit_taken.count(), 0);
}

TEST(StartUpStationList, TheArgumentWinsOverTheSettingWhichWinsOverTheStarterList) {
    SettingsFolder settings_folder;
    // Port 1 on the loopback address; this test only compares addresses and never fetches one.
    const QUrl argument(QStringLiteral("http://127.0.0.1:1/given.cfg"));
    Settings settings;
    const QUrl starter = DefaultStationListAddress();
    // Not installed: the source tree's copy, which is a list of plain stations.
    EXPECT_EQ(starter, QUrl::fromLocalFile(
                           QStringLiteral(KAVRO_SOURCE_DIR "/resources/stations/stations.txt")));
    // With no argument and an empty settings folder, the starter list is used.
    EXPECT_EQ(StartUpStationList(std::nullopt, settings), starter);
    EXPECT_EQ(StartUpStationList(argument, settings), argument);
    // A plain path stored in the settings comes back as a file URL, and an argument still
    // overrides it.
    settings.SetStationList(QStringLiteral("/home/someone/lists/mine.txt"));
    EXPECT_EQ(StartUpStationList(std::nullopt, settings),
              QUrl::fromLocalFile(QStringLiteral("/home/someone/lists/mine.txt")));
    EXPECT_EQ(StartUpStationList(argument, settings), argument);
}

}  // namespace
}  // namespace kavro
