// The window with every song kept: reached from the recently-played menus, it
// lists them all newest first as plain text, follows new songs, copies the chosen
// one and clears the history only once the user has confirmed it.
#include "ui/recent_songs_window.h"

#include <memory>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "desktop/song_log.h"
#include "fake_player.h"
#include "recording_message_boxes.h"
#include "test_http_server.h"
#include "ui/main_window.h"

namespace kavro {
namespace {

// A strip whose history lives in a folder of the test's own.
class RecentSongsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder_ = &test::InstallRecorder();
        QGuiApplication::clipboard()->clear();
        qputenv("XDG_STATE_HOME", QFile::encodeName(state_.filePath(QStringLiteral("state"))));
        main_ = std::make_unique<MainWindow>(player_, server_.Url());
    }
    void TearDown() override { qunsetenv("XDG_STATE_HOME"); }

    // A song heard on `station` at `minute` past eight, local time.
    void Hear(const QString& station, const QString& title, int minute) {
        main_->Songs()->TitleSeen(station, {station}, title,
                                  QDateTime(QDate(2026, 12, 13), QTime(8, minute)).toUTC());
    }

    QStringList Row(int row) const {
        const QTreeWidgetItem* item = Window().SongList()->topLevelItem(row);
        return item == nullptr ? QStringList()
                               : QStringList{item->text(0), item->text(1), item->text(2)};
    }

    RecentSongsWindow& Window() const { return *main_->SongsWindow(); }

    QTemporaryDir state_;
    test::RecordingMessageBoxes* recorder_ = nullptr;
    test::FakePlayer player_;
    test::TestHttpServer server_{test::HttpAnswer(200, QByteArray())};
    std::unique_ptr<MainWindow> main_;
};

TEST_F(RecentSongsWindowTest, ListsEverySongKeptNewestFirstAsPlainTextAndFollowsNewOnes) {
    for (int n = 0; n < 30; ++n) {
        Hear(QStringLiteral("Station %1").arg(n % 2), QStringLiteral("Band - Song %1").arg(n), n);
    }
    Hear(QStringLiteral("<i>Radio</i>"), QStringLiteral("<b>Tom</b> & Jerry \u2013 Cat"), 45);

    main_->ShowAllSongsAction()->trigger();
    ASSERT_NE(main_->SongsWindow(), nullptr);
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Window().windowTitle(), QStringLiteral("최근 들은 곡"));
    EXPECT_EQ(Window().parentWidget(), main_.get()) << "stacked above the strip";
    ASSERT_EQ(Window().SongList()->topLevelItemCount(), 31) << "all of them, not the menu's ten";
    EXPECT_EQ(Row(0),
              (QStringList{QStringLiteral("2026-12-13 08:45"), QStringLiteral("<i>Radio</i>"),
                           QStringLiteral("<b>Tom</b> & Jerry - Cat")}));
    EXPECT_EQ(Row(30), (QStringList{QStringLiteral("2026-12-13 08:00"), QStringLiteral("Station 0"),
                                    QStringLiteral("Band - Song 0")}));

    // Open from the menu once more: the same window; a new song joins it at the top.
    main_->ShowAllSongsAction()->trigger();
    Hear(QStringLiteral("Station 1"), QStringLiteral("New - Song"), 50);
    EXPECT_EQ(Window().SongList()->topLevelItemCount(), 32);
    EXPECT_EQ(Row(0).at(2), QStringLiteral("New - Song"));
}

TEST_F(RecentSongsWindowTest, CopiesTheChosenSongAndClearsAllOnlyOnceConfirmed) {
    Hear(QStringLiteral("One"), QStringLiteral("Artist \u2014 First"), 1);
    Hear(QStringLiteral("One"), QStringLiteral("Second"), 2);
    main_->ShowAllSongs();
    QTreeWidget& list = *Window().SongList();

    EXPECT_FALSE(Window().CopyButton()->isEnabled()) << "nothing chosen";
    list.setCurrentItem(list.topLevelItem(1));
    ASSERT_TRUE(Window().CopyButton()->isEnabled());
    Window().CopyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Artist - First"));
    // Enter or a double-click on a row copies it as well.
    Q_EMIT list.itemActivated(list.topLevelItem(0), 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Second"));

    // A new song keeps the chosen one chosen.
    list.setCurrentItem(list.topLevelItem(1));
    Hear(QStringLiteral("One"), QStringLiteral("Third"), 3);
    Window().CopyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Artist - First"));

    // Clearing asks first; the answer No keeps every song.
    EXPECT_FALSE(Window().ClearQuestion()->isVisible());
    Window().ClearButton()->click();
    EXPECT_TRUE(Window().ClearQuestion()->isVisible());
    EXPECT_EQ(Window().ClearQuestionText()->text(),
              QStringLiteral("기록에서 곡 3개를 모두 지울까요? 되돌릴 수 없습니다."));
    EXPECT_FALSE(Window().ClearButton()->isEnabled());
    Window().CancelClearButton()->click();
    EXPECT_FALSE(Window().ClearQuestion()->isVisible());
    EXPECT_EQ(main_->Songs()->History().Songs().size(), 3);

    // A song that comes while asking is counted, and cleared with the rest.
    Window().ClearButton()->click();
    Hear(QStringLiteral("One"), QStringLiteral("Fourth"), 4);
    EXPECT_EQ(Window().ClearQuestionText()->text(),
              QStringLiteral("기록에서 곡 4개를 모두 지울까요? 되돌릴 수 없습니다."));
    Window().ConfirmClearButton()->click();
    EXPECT_TRUE(main_->Songs()->History().IsEmpty());
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_FALSE(Window().ClearButton()->isEnabled());
    EXPECT_FALSE(Window().CopyButton()->isEnabled());
    EXPECT_FALSE(main_->ShowAllSongsAction()->isEnabled());
    EXPECT_EQ(main_->RecentSongsMenu()->actions().first()->objectName(),
              QStringLiteral("noRecentSongs"));
    EXPECT_TRUE(recorder_->shown.isEmpty());

    // Gone from the file too: a restart finds nothing.
    main_.reset();
    main_ = std::make_unique<MainWindow>(player_, server_.Url());
    EXPECT_TRUE(main_->Songs()->History().IsEmpty());
}

TEST_F(RecentSongsWindowTest, AHistoryThatCannotBeClearedOnDiskIsReported) {
    Hear(QStringLiteral("One"), QStringLiteral("Song"), 1);
    main_->ShowAllSongs();
    // A file where the history's folder was: no file can be written in it, not
    // even by root.
    const QString folder = state_.filePath(QStringLiteral("state/kavro-radio"));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Window().ClearButton()->click();
    Window().ConfirmClearButton()->click();
    ASSERT_EQ(recorder_->shown.size(), 1);
    EXPECT_TRUE(recorder_->shown.first().text.startsWith(
        QStringLiteral("곡 기록을 디스크에서 지우지 못했습니다: ")));
    EXPECT_TRUE(main_->Songs()->History().IsEmpty()) << "gone from this run all the same";
}

}  // namespace
}  // namespace kavro
