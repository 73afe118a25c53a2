// What the strip keeps of the songs: the copy key and the menus put the right
// text on the clipboard, the history survives a restart and a state folder that
// cannot be written, and the record item drives the player, with its mark, hints
// and the message when a recording ends by itself.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include "desktop/application.h"
#include "desktop/settings.h"
#include "desktop/song_log.h"
#include "desktop/tray_icon.h"
#include "fake_player.h"
#include "recording_message_boxes.h"
#include "test_http_server.h"
#include "ui/main_window.h"
#include "ui/station_picker.h"
#include "wait.h"

namespace kavro {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    // Reads the old value before writing the new one, so the destructor can restore it; a null
    // result marks a variable that was not set at all.
    ScopedEnvironment(const char* name, const QString& value)
        : name_(name), previous_(qgetenv(name)) {
        // QFile::encodeName turns the path into the local file-name encoding, so a folder name
        // outside ASCII reaches the environment the way the file system expects it.
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnvironment() {
        // A variable that did not exist before is removed again rather than left set to an empty
        // value.
        if (previous_.isNull()) {
            qunsetenv(name_);
        } else {
            qputenv(name_, previous_);
        }
    }
    // Copying is disabled because each copy's destructor would restore the variable again,
    // possibly after another object has changed it.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; every use here passes a
    // string literal.
    const char* name_;
    QByteArray previous_;
};

QString Clipboard() {
    return QGuiApplication::clipboard()->text();
}

// What the user reads of a tooltip.
QString Rendered(const QString& tooltip) {
    // Tooltips may be rich text, where "&" is stored as an entity; parsing the HTML and taking the
    // plain text gives what the user actually reads, so a check for "Jazz & Blues" is not thrown
    // off by escaping.
    QTextDocument document;
    document.setHtml(tooltip);
    return document.toPlainText();
}

// The songs of the recently-played menu, without the item for all of them below.
QStringList MenuTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        // Only song entries carry this object-name prefix, so the disabled placeholder, the
        // separator and the show-all item are all skipped.
        if (action->objectName().startsWith(QLatin1String("recentSong"))) {
            texts.append(action->text());
        }
    }
    return texts;
}

// A strip with a fake player, its state and settings in folders of the test's own.
class SongsTest : public ::testing::Test {
protected:
    // The recorder is installed before the window exists, so every message box the window raises
    // is caught; the clipboard is cleared so that nothing from an earlier test can pass a check.
    void SetUp() override {
        recorder_ = &test::InstallRecorder();
        QGuiApplication::clipboard()->clear();
        main_ = std::make_unique<MainWindow>(player_, server_.Url());
    }

    // The stream sends a title, as the real player tells it.
    void SendTitle(const QString& title) {
        // The title is set before the signal is emitted, so it is already in place when any
        // listener reacts.
        player_.title = title;
        Q_EMIT player_.NowPlayingChange();
    }

    // The folder must be declared before the two environment members, because their initializers
    // call folder_.filePath and members are built in declaration order; in reverse, the window is
    // destroyed first and the folder is removed last.
    QTemporaryDir folder_;
    // State and settings both go into the temporary folder, so no test reads or writes the user's
    // real history or settings.
    ScopedEnvironment state_home_{"XDG_STATE_HOME", folder_.filePath(QStringLiteral("state"))};
    ScopedEnvironment config_home_{"XDG_CONFIG_HOME", folder_.filePath(QStringLiteral("config"))};
    test::RecordingMessageBoxes* recorder_ = nullptr;
    test::FakePlayer player_;
    test::TestHttpServer server_{test::HttpAnswer(200, QByteArray())};
    // The window is held through a pointer so that one test can destroy it and build a new one
    // over the same files; it is still destroyed before the player and server it was given.
    std::unique_ptr<MainWindow> main_;
};

TEST_F(SongsTest, CtrlCCopiesTheTitleOrElseTheStationsName) {
    player_.station_name = QStringLiteral("Icy Station");
    const struct {
        const char* name;
        QString title;
        QString copied;
    } cases[] = {
        {"a song", QStringLiteral("Artist  -  Song "), QStringLiteral("Artist - Song")},
        {"no title", QString(), QStringLiteral("Icy Station")},
        {"binary junk", QString::fromLatin1("\x01\x02\xfe\x03", 4), QStringLiteral("Icy Station")},
    };
    // The clipboard is primed with "before" on every pass, so the plain C press shows that it
    // changed nothing, and the Ctrl+C press shows that it replaced the text.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        SendTitle(test.title);
        QTest::keyClick(main_.get(), Qt::Key_C);
        EXPECT_EQ(Clipboard(), QStringLiteral("before")) << "C alone copies nothing";
        QTest::keyClick(main_.get(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(Clipboard(), test.copied);
    }
}

TEST_F(SongsTest, TheStatusTextsRightClickMenuCopiesRecordsAndListsTheRecentSongs) {
    main_->show();
    QLabel* status = main_->StatusLabel();
    // A synthetic context-menu event is sent straight to the label, with both its local and global
    // positions, instead of moving a real mouse.
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                  status->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(status, &right_click);
    QMenu* menu = main_->StatusMenu();
    // The test waits for the menu to appear rather than checking at once.
    ASSERT_TRUE(test::WaitUntil([&] { return menu->isVisible(); }));
    // The exact order is checked: copy, then the recent-songs submenu, then record.
    EXPECT_EQ(menu->actions(),
              (QList<QAction*>{main_->CopyTitleAction(), main_->RecentSongsMenu()->menuAction(),
                               main_->RecordAction()}));
    EXPECT_TRUE(main_->RecordAction()->isCheckable());
    // The same submenu hangs in the tray's menu.
    EXPECT_TRUE(main_->TrayMenu()->actions().contains(main_->RecentSongsMenu()->menuAction()));
    menu->hide();

    SendTitle(QStringLiteral("Artist - Song"));
    main_->CopyTitleAction()->trigger();
    EXPECT_EQ(Clipboard(), QStringLiteral("Artist - Song"));
}

TEST_F(SongsTest, TheRecentSongsMenuHoldsTheLastTenNewSongsAsPlainTextAndCopiesThem) {
    QMenu& recent = *main_->RecentSongsMenu();
    // With no history the menu has three entries: a disabled placeholder, a separator and the
    // show-all item.
    ASSERT_EQ(recent.actions().size(), 3);
    EXPECT_FALSE(recent.actions().first()->isEnabled()) << "nothing played yet";
    EXPECT_TRUE(recent.actions().at(1)->isSeparator());
    EXPECT_EQ(recent.actions().last(), main_->ShowAllSongsAction());
    EXPECT_FALSE(main_->ShowAllSongsAction()->isEnabled()) << "nothing to show";

    // Every metadata block repeats the title; empty and echoed names are no songs.
    SendTitle(QStringLiteral("Tom & Jerry - Cat"));
    // Trace: the repeated title counts once, the empty title and the one equal to the station name
    // are skipped, so two songs remain and the newest comes first.
    SendTitle(QStringLiteral("Tom & Jerry - Cat"));
    SendTitle(QString());
    player_.station_name = QStringLiteral("Cartoon FM");
    SendTitle(QStringLiteral("Cartoon FM"));
    SendTitle(QStringLiteral("Mouse"));
    EXPECT_EQ(MenuTexts(recent),
              (QStringList{QStringLiteral("Mouse"), QStringLiteral("Tom && Jerry - Cat")}));

    // Index 1 is the second song, "Tom & Jerry - Cat", because the newest song sits at index 0.
    recent.actions().at(1)->trigger();
    EXPECT_EQ(Clipboard(), QStringLiteral("Tom & Jerry - Cat"));
    EXPECT_EQ(recent.actions().last(), main_->ShowAllSongsAction());
    EXPECT_TRUE(main_->ShowAllSongsAction()->isEnabled());
    EXPECT_EQ(main_->ShowAllSongsAction()->text(), QStringLiteral("모두 보기…"));

    // Twelve more titles bring the history to 2 + 12 = 14. The menu keeps only the newest ten,
    // "Song 11" down to "Song 2", and holds 12 actions: ten songs, the separator and the show-all
    // item.
    for (int n = 0; n < 12; ++n) {
        SendTitle(QStringLiteral("Band - Song %1").arg(n));
    }
    ASSERT_EQ(MenuTexts(recent).size(), 10);
    EXPECT_EQ(MenuTexts(recent).first(), QStringLiteral("Band - Song 11"));
    EXPECT_EQ(MenuTexts(recent).last(), QStringLiteral("Band - Song 2"));
    EXPECT_EQ(recent.actions().size(), 12);
    EXPECT_EQ(main_->Songs()->History().Songs().size(), 14);
}

TEST_F(SongsTest, TheHistorySurvivesARestart) {
    SendTitle(QStringLiteral("One - First"));
    SendTitle(QStringLiteral("Two - Second"));
    const QString file = main_->Songs()->Store().Path();
    EXPECT_EQ(file, folder_.filePath(QStringLiteral("state/kavro-radio/history.json")));
    EXPECT_TRUE(QFile::exists(file));
    // Neither the group nor other users may read the history file.
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadOther | QFile::ReadGroup), 0);

    // The first window is destroyed before the second one is built, and the new window must read
    // back the same two songs, newest first.
    main_.reset();
    main_ = std::make_unique<MainWindow>(player_, server_.Url());
    EXPECT_EQ(MenuTexts(*main_->RecentSongsMenu()),
              (QStringList{QStringLiteral("Two - Second"), QStringLiteral("One - First")}));
    main_->RecentSongsMenu()->actions().at(1)->trigger();
    EXPECT_EQ(Clipboard(), QStringLiteral("One - First"));
}

TEST_F(SongsTest, AnUnwritableStateFolderLosesNothingHeardInThisRun) {
    // A file where the folder should be: no folder can be made there.
    const QString blocked = folder_.filePath(QStringLiteral("blocked"));
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // This local object overrides the fixture's value and gives it back at the end of the test; it
    // is declared before the local window, so the window is destroyed first.
    ScopedEnvironment state_home("XDG_STATE_HOME", blocked + QStringLiteral("/state"));
    MainWindow main(player_, server_.Url());

    SendTitle(QStringLiteral("One - First"));
    SendTitle(QStringLiteral("Two - Second"));
    // Saving fails and the error is kept, yet the songs heard in this run stay in the menu and no
    // message box interrupts the user.
    EXPECT_FALSE(main.Songs()->SaveError().isEmpty());
    EXPECT_EQ(MenuTexts(*main.RecentSongsMenu()),
              (QStringList{QStringLiteral("Two - Second"), QStringLiteral("One - First")}));
    EXPECT_TRUE(recorder_->shown.isEmpty());
}

TEST_F(SongsTest, ADamagedHistoryFileReadsAsEmpty) {
    const QString file = folder_.filePath(QStringLiteral("state/kavro-radio/history.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The JSON stops in the middle of a string, so the file cannot be parsed.
    damaged.write(QByteArrayLiteral("{\"version\":1,\"songs\":[{\"time\":\"2026-"));
    damaged.close();

    MainWindow main(player_, server_.Url());
    // The damaged file is read as an empty history instead of blocking the log, and a new song is
    // still recorded.
    EXPECT_TRUE(main.Songs()->History().IsEmpty());
    SendTitle(QStringLiteral("New - Song"));
    EXPECT_EQ(MenuTexts(*main.RecentSongsMenu()), QStringList{QStringLiteral("New - Song")});
}

TEST_F(SongsTest, SongNotificationsAreOnUntilTheTrayItemTurnsThemOff) {
    QAction* item = main_->SongNotificationsAction();
    EXPECT_TRUE(main_->TrayMenu()->actions().contains(item));
    EXPECT_TRUE(item->isCheckable());
    EXPECT_TRUE(item->isChecked());
    // Unchecking the item writes the setting at once, under XDG_CONFIG_HOME in the temporary
    // folder.
    item->trigger();
    EXPECT_FALSE(Settings().SongNotifications());

    // A new window reads the saved setting, and turning it back on is saved too.
    MainWindow again(player_, server_.Url());
    EXPECT_FALSE(again.SongNotificationsAction()->isChecked());
    again.SongNotificationsAction()->trigger();
    EXPECT_TRUE(Settings().SongNotifications());
}

TEST_F(SongsTest, TheRecordItemRecordsIntoTheMusicFolderAndTheStripShowsIt) {
    // The music folder as the desktop names it.
    const QString music = folder_.filePath(QStringLiteral("Tunes"));
    // user-dirs.dirs in the config folder names the music folder through XDG_MUSIC_DIR, which the
    // test points into its own folder.
    ASSERT_TRUE(QDir().mkpath(folder_.filePath(QStringLiteral("config"))));
    QFile user_dirs(folder_.filePath(QStringLiteral("config/user-dirs.dirs")));
    ASSERT_TRUE(user_dirs.open(QIODevice::WriteOnly));
    user_dirs.write(QStringLiteral("XDG_MUSIC_DIR=\"%1\"\n").arg(music).toUtf8());
    user_dirs.close();
    player_.station_name = QStringLiteral("Jazz & Blues");
    main_->show();
    QWidget* mark = main_->RecordingMarkWidget();
    EXPECT_FALSE(mark->isVisible());
    // The geometry is saved now, so the test can check later that showing the recording mark does
    // not resize the strip.
    const QRect strip_before = main_->geometry();

    player_.Report(PlayState::Playing);
    main_->RecordAction()->trigger();
    const QString folder = music + QStringLiteral("/Kavro Radio");
    // The player gets one call naming the "Kavro Radio" folder inside the music folder and the
    // station name, with its "&" kept as it is.
    EXPECT_EQ(player_.calls, QStringList{QStringLiteral("record %1 Jazz & Blues").arg(folder)});
    EXPECT_TRUE(main_->RecordAction()->isChecked());
    EXPECT_TRUE(mark->isVisible());
    EXPECT_TRUE(main_->StatusLabel()->geometry().contains(mark->geometry()));
    EXPECT_EQ(main_->geometry(), strip_before);
    const QString file = player_.recording_file;
    EXPECT_TRUE(Rendered(main_->StatusLabel()->toolTip()).contains(file))
        << main_->StatusLabel()->toolTip().toStdString();
    EXPECT_TRUE(main_->Tray()->Hint().startsWith(QStringLiteral("Kavro Radio\n")));
    EXPECT_TRUE(main_->Tray()->Hint().endsWith(QStringLiteral("recording.mp3")));

    // The player moves on to the next title's file.
    player_.recording_file = folder + QStringLiteral("/Jazz & Blues/next.mp3");
    // A new recording file reported by the player must update the tray hint without any user
    // action.
    Q_EMIT player_.RecordingChange();
    EXPECT_TRUE(main_->Tray()->Hint().endsWith(QStringLiteral("next.mp3")));

    main_->RecordAction()->trigger();
    EXPECT_EQ(player_.calls.last(), QStringLiteral("stop recording"));
    EXPECT_FALSE(main_->RecordAction()->isChecked());
    EXPECT_FALSE(mark->isVisible());
    EXPECT_EQ(main_->Tray()->Hint(), QStringLiteral("Kavro Radio\nJazz & Blues"));
    EXPECT_FALSE(Rendered(main_->StatusLabel()->toolTip()).contains(QStringLiteral("next.mp3")));
    // Pending events are processed, so any box that was queued would show before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder_->shown.isEmpty()) << "the user's own stop is no failure";
}

TEST_F(SongsTest, TheStationGoesByItsListNameInTheTooltipNotificationsAndRecordings) {
    QComboBox& list = *main_->Picker()->StationCombo();
    // The item's data is the stream URL as a QByteArray, and the assert below checks that
    // PlayNeighbour(1) chose the added entry.
    list.addItem(QStringLiteral("Lounge by playlist (PLS)"),
                 QByteArray("http://127.0.0.1:9/lounge.pls"));
    main_->Picker()->PlayNeighbour(1);
    ASSERT_EQ(main_->Picker()->ChosenName(), QStringLiteral("Lounge by playlist (PLS)"));
    // The spy is created before the title arrives, so it catches the first SongStarted emission.
    QSignalSpy song_started(main_->Songs(), &SongLog::SongStarted);

    // The stream calls itself otherwise.
    player_.station_name = QStringLiteral("Kavro 데모 1 – Sine Lounge");
    player_.Report(PlayState::Playing);
    SendTitle(QStringLiteral("Artist - Song"));
    const QString tooltip = Rendered(main_->StatusLabel()->toolTip());
    EXPECT_TRUE(tooltip.startsWith(QStringLiteral("Lounge by playlist (PLS)\n")))
        << tooltip.toStdString();
    EXPECT_FALSE(tooltip.contains(QStringLiteral("Sine Lounge"))) << tooltip.toStdString();
    // The tray's tooltip says the same as the strip's.
    EXPECT_EQ(main_->Tray()->Hint(),
              QStringLiteral("Kavro Radio\nLounge by playlist (PLS)\nArtist - Song"));
    ASSERT_EQ(song_started.size(), 1);
    // The first argument of the signal is the station name, and it must be the list's name, not
    // the stream's.
    EXPECT_EQ(song_started[0][0].toString(), QStringLiteral("Lounge by playlist (PLS)"));
    main_->RecordAction()->trigger();
    EXPECT_TRUE(player_.calls.last().endsWith(QStringLiteral(" Lounge by playlist (PLS)")))
        << player_.calls.last().toStdString();

    // A station the list does not name goes by the stream's own name.
    MainWindow unnamed(player_, server_.Url());
    player_.title = QStringLiteral("Other - Song");
    Q_EMIT player_.NowPlayingChange();
    EXPECT_TRUE(Rendered(unnamed.StatusLabel()->toolTip())
                    .startsWith(QStringLiteral("Kavro 데모 1 – Sine Lounge\n")));
}

TEST_F(SongsTest, RecordIsOfferedOnlyWhileAStationPlays) {
    QAction* record = main_->RecordAction();
    const struct {
        PlayState state;
        bool offered;
    } steps[] = {
        {PlayState::Undefined, false}, {PlayState::Transitioning, false},
        {PlayState::Buffering, true},  {PlayState::Playing, true},
        {PlayState::Stopped, false},   {PlayState::Ready, false},
    };
    // Only Buffering and Playing enable recording; every other state in the table disables it.
    for (const auto& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.state));
        player_.Report(step.state);
        EXPECT_EQ(record->isEnabled(), step.offered);
    }
    // Choosing it then asks nothing of the player and shows no box.
    record->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(player_.calls.isEmpty());
    EXPECT_TRUE(recorder_->shown.isEmpty());

    // A recording on stays stoppable while the station reconnects.
    player_.Report(PlayState::Playing);
    record->trigger();
    ASSERT_TRUE(player_.Recording());
    // While a recording runs, a reconnect keeps the item enabled so the user can stop it; once
    // stopped, the state is still Transitioning, so the item turns disabled.
    player_.Report(PlayState::Transitioning);
    EXPECT_TRUE(record->isEnabled());
    record->trigger();
    EXPECT_FALSE(player_.Recording());
    EXPECT_FALSE(record->isEnabled());
}

TEST_F(SongsTest, ARecordingThatEndsByItselfSaysWhyAndThePlayingGoesOn) {
    main_->show();
    player_.Report(PlayState::Playing);
    main_->RecordAction()->trigger();
    player_.calls.clear();

    player_.FailRecording(QStringLiteral("No space left on device <disk>"));
    EXPECT_FALSE(main_->RecordAction()->isChecked());
    EXPECT_FALSE(main_->RecordingMarkWidget()->isVisible());
    ASSERT_TRUE(test::WaitUntil([&] { return recorder_->shown.size() == 1; }));
    const MessageBoxRequest& box = recorder_->shown.first();
    EXPECT_EQ(box.caption, QStringLiteral("Kavro Radio"));
    EXPECT_EQ(box.text, QStringLiteral("No space left on device <disk>"));
    EXPECT_EQ(box.icon, MessageIcon::Error);
    // The box is non-modal and the player gets no call, so playback carries on with the status
    // still "playing...".
    EXPECT_EQ(box.modality, MessageModality::None);
    EXPECT_TRUE(player_.calls.isEmpty()) << "the sound is left alone";
    EXPECT_EQ(main_->StatusLabel()->text(), main_->tr("playing..."));

    // Reported once, however often the player tells of it afterwards.
    Q_EMIT player_.RecordingChange();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder_->shown.size(), 1);
}

TEST_F(SongsTest, ARecordingThatFailsAsItStartsIsReportedOnce) {
    // The player takes the folder, finds it cannot be made, and ends at once.
    QObject::connect(&player_, &PlayerControl::RecordingChange, &player_, [this] {
        if (player_.recording) {
            player_.FailRecording(QStringLiteral("cannot make the folder"));
        }
    });
    player_.Report(PlayState::Playing);
    main_->RecordAction()->trigger();
    EXPECT_FALSE(main_->RecordAction()->isChecked());
    EXPECT_FALSE(main_->RecordingMarkWidget()->isVisible());
    ASSERT_TRUE(test::WaitUntil([&] { return recorder_->shown.size() == 1; }));
    EXPECT_EQ(recorder_->shown.first().text, QStringLiteral("cannot make the folder"));
    // Queued events are processed before the count is checked, so a second report made later would
    // still be caught.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder_->shown.size(), 1);
}

}  // namespace
}  // namespace kavro
