/*
 * Tests SleepCountdown, which is started with a time in milliseconds and a number of minutes and
 * then asked about any later time, and MinutesLeft, which turns remaining milliseconds into
 * minutes. In the last 30 seconds the volume falls in a straight line to silence; when off, the
 * countdown leaves the volume alone.
 */
#include "core/sleep_countdown.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// An arbitrary start on a millisecond clock.
constexpr qint64 kStart = 1'000'000;
constexpr qint64 kMinute = 60'000;

// MinutesLeft rounds up, so 1 ms short of 15 minutes still shows 15 and 30 001 ms shows 1. The
// fade covers remaining times below 30 000: volume is 80 × remaining / 30 000, 40 at 15 000 and 20
// at 7 500, and 1 ms before the end the case still expects 1, not 0.
TEST(SleepCountdown, CountsDownThenFadesEvenlyToSilenceAtTheEnd) {
    SleepCountdown countdown;
    countdown.Start(kStart, 15);
    const qint64 end = kStart + 15 * kMinute;
    const struct {
        const char* name;
        qint64 now;
        qint64 remaining;
        int minutes_left;
        bool fading;
        bool run_out;
        int volume;  // of 80
    } cases[] = {
        {"at the start", kStart, 15 * kMinute, 15, false, false, 80},
        {"a moment later the minute is still counted", kStart + 1, 15 * kMinute - 1, 15, false,
         false, 80},
        {"one minute gone", kStart + kMinute, 14 * kMinute, 14, false, false, 80},
        {"just before the fade", end - 30'000 - 1, 30'001, 1, false, false, 80},
        {"the fade begins", end - 30'000, 30'000, 1, false, false, 80},
        {"inside the fade", end - 29'999, 29'999, 1, true, false, 80},
        {"half way through the fade", end - 15'000, 15'000, 1, true, false, 40},
        {"a quarter left", end - 7'500, 7'500, 1, true, false, 20},
        {"the last millisecond still sounds", end - 1, 1, 1, true, false, 1},
        {"the end", end, 0, 0, false, true, 0},
        {"after the end", end + 10 * kMinute, 0, 0, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Running and Minutes keep their start values even after the end; asking does not stop the
        // countdown.
        EXPECT_TRUE(countdown.Running());
        EXPECT_EQ(countdown.Minutes(), 15);
        EXPECT_EQ(countdown.Remaining(c.now), c.remaining);
        EXPECT_EQ(MinutesLeft(countdown.Remaining(c.now)), c.minutes_left);
        EXPECT_EQ(countdown.Fading(c.now), c.fading);
        EXPECT_EQ(countdown.RunOut(c.now), c.run_out);
        EXPECT_EQ(countdown.FadedVolume(80, c.now), c.volume);
    }
}

TEST(SleepCountdown, OffLeavesTheVolumeAloneAndNeverRunsOut) {
    SleepCountdown countdown;
    const auto expect_off = [&](const char* name) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(countdown.Running());
        EXPECT_EQ(countdown.Minutes(), 0);
        EXPECT_EQ(countdown.Remaining(kStart), 0);
        EXPECT_FALSE(countdown.RunOut(kStart + 100 * kMinute));
        EXPECT_FALSE(countdown.Fading(kStart));
        EXPECT_EQ(countdown.FadedVolume(73, kStart + 100 * kMinute), 73);
    };
    expect_off("never started");
    countdown.Start(kStart, 30);
    countdown.Cancel();
    expect_off("cancelled");
    countdown.Start(kStart, 30);
    // Starting with zero or fewer minutes turns off a running countdown, as Cancel does.
    countdown.Start(kStart, 0);
    expect_off("started with no minutes");
    countdown.Start(kStart, -5);
    expect_off("started with fewer than none");
}

TEST(SleepCountdown, AnotherChoiceCountsAfreshAndTheVolumeIsKeptInItsRange) {
    SleepCountdown countdown;
    countdown.Start(kStart, 15);
    // A new Start replaces the old end: the 15-minute countdown would be fading a second before
    // its end, but the 90-minute one is not.
    countdown.Start(kStart + 14 * kMinute, 90);
    EXPECT_EQ(countdown.Minutes(), 90);
    EXPECT_EQ(countdown.Remaining(kStart + 14 * kMinute), 90 * kMinute);
    EXPECT_FALSE(countdown.Fading(kStart + 15 * kMinute - 1000));
    // The volume is kept in 0..100.
    EXPECT_EQ(countdown.FadedVolume(150, kStart), 100);
    EXPECT_EQ(countdown.FadedVolume(-3, kStart), 0);
    EXPECT_EQ(MinutesLeft(-1), 0);
}

}  // namespace
}  // namespace kavro
