// The sleep timer from the tray menu: the count shown in the tray's hint, the
// fade on the player's volume, and the stop at the end, on a clock the test moves.
#include "desktop/sleep_timer.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>

#include "desktop/tray_icon.h"
#include "fake_player.h"
#include "recording_message_boxes.h"
#include "test_http_server.h"
#include "ui/bitmap_slider.h"
#include "ui/main_window.h"
#include "wait.h"

namespace kavro {
namespace {

constexpr qint64 kMinute = 60'000;

class SleepTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::InstallRecorder();
        main_.Sleep()->SetClock([this] { return now_; });
        main_.show();
        main_.activateWindow();
        ASSERT_TRUE(test::WaitUntil([&] { return activated_.count() == 1; }));
        main_.SetVolumeLevel(80);
        player_.Report(PlayState::Playing);
        player_.calls.clear();
    }

    QAction* Item(int minutes) const {
        return main_.SleepTimerMenu()->findChild<QAction*>(
            QStringLiteral("sleepTimer%1").arg(minutes));
    }

    int Checked() const {
        for (const QAction* item : main_.SleepTimerMenu()->actions()) {
            if (item->isChecked()) {
                return item->data().toInt();
            }
        }
        return -1;
    }

    // Moves the clock to `at` after the start and lets the timer take a step.
    void At(qint64 at) {
        now_ = kStart + at;
        main_.Sleep()->Tick();
    }

    static constexpr qint64 kStart = 5'000'000;
    qint64 now_ = kStart;
    test::FakePlayer player_;
    test::TestHttpServer server_{test::HttpAnswer(200, QByteArray())};
    MainWindow main_{player_, server_.Url()};
    QSignalSpy activated_{&main_, &MainWindow::ActivationHandled};
    TrayIcon& tray_ = *main_.Tray();
};

TEST_F(SleepTimerTest, TheMenuOffersTheDurationsAndOffWhichIsChosenAtFirst) {
    QStringList items;
    for (const QAction* item : main_.SleepTimerMenu()->actions()) {
        items.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("15분"), QStringLiteral("30분"), QStringLiteral("60분"),
                           QStringLiteral("90분"), QStringLiteral("-"), QStringLiteral("끄기")}));
    EXPECT_EQ(main_.SleepTimerMenu()->title(), QStringLiteral("취침 예약"));
    EXPECT_TRUE(main_.TrayMenu()->actions().contains(main_.SleepTimerMenu()->menuAction()));
    EXPECT_EQ(Checked(), 0);
    EXPECT_FALSE(main_.Sleep()->TimerRunning());
}

TEST_F(SleepTimerTest, CountsDownInTheHintFadesOutThenStops) {
    Item(15)->trigger();
    EXPECT_EQ(Checked(), 15);
    EXPECT_TRUE(main_.Sleep()->TimerRunning());
    EXPECT_EQ(tray_.Hint(), QStringLiteral("Kavro Radio\n취침 예약: 15분 남음"));

    At(kMinute + 1);
    EXPECT_EQ(tray_.Hint(), QStringLiteral("Kavro Radio\n취침 예약: 14분 남음"));
    At(14 * kMinute + 1);
    EXPECT_EQ(tray_.Hint(), QStringLiteral("Kavro Radio\n취침 예약: 1분 남음"));
    EXPECT_TRUE(player_.calls.isEmpty());

    // The last seconds: the player is turned down evenly, the slider stays.
    At(15 * kMinute - SleepCountdown::kFadeMs / 2);
    EXPECT_EQ(player_.volume, 40);
    At(15 * kMinute - SleepCountdown::kFadeMs / 4);
    EXPECT_EQ(player_.volume, 20);
    EXPECT_EQ(main_.VolumeSlider()->Value(), 80);
    EXPECT_FALSE(player_.calls.contains(QStringLiteral("stop")));

    // The end: the station stops while still faded, then the volume comes back
    // for the next play, and the timer is off.
    player_.calls.clear();
    At(15 * kMinute);
    EXPECT_EQ(player_.calls, (QStringList{QStringLiteral("stop"), QStringLiteral("volume 80")}));
    EXPECT_EQ(player_.volume, 80);
    EXPECT_EQ(Checked(), 0);
    EXPECT_FALSE(main_.Sleep()->TimerRunning());
    EXPECT_EQ(tray_.Hint(), QStringLiteral("Kavro Radio"));
}

TEST_F(SleepTimerTest, OffOrAnotherDurationDuringTheFadeGivesTheVolumeBack) {
    for (const int next : {0, 30}) {
        SCOPED_TRACE(next);
        now_ = kStart;
        Item(15)->trigger();
        At(15 * kMinute - 3000);
        EXPECT_EQ(player_.volume, 8);
        player_.calls.clear();
        Item(next)->trigger();
        EXPECT_EQ(player_.volume, 80);
        EXPECT_FALSE(player_.calls.contains(QStringLiteral("stop")));
        EXPECT_EQ(Checked(), next);
        EXPECT_EQ(main_.Sleep()->TimerRunning(), next != 0);
        EXPECT_EQ(tray_.Hint(), next == 0 ? QStringLiteral("Kavro Radio")
                                          : QStringLiteral("Kavro Radio\n취침 예약: 30분 남음"));
        // Far past the first choice's end nothing stops but the new count.
        At(16 * kMinute);
        EXPECT_FALSE(player_.calls.contains(QStringLiteral("stop")));
        Item(0)->trigger();
    }
}

}  // namespace
}  // namespace kavro
