/*
 * Tests the small display and input helpers. StatusText picks the status-strip text for a player
 * state and a failure flag. The step functions and VolumeAfterWheel move the volume by 5 within
 * 0..100. TakeWheelNotches turns wheel deltas into whole notches and carries the remainder.
 * NowPlayingText and ElideLine build a tooltip whose lines are cut to kTooltipLineLimit.
 */
#include "core/status_display.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// States are given as integers and cast to PlayState. Only the listed states have a text, and the
// failed flag changes the text only for state 10.
TEST(StatusText, NamesTheStatesThatHaveAText) {
    const struct {
        int state;
        bool failed;
        std::optional<QString> text;
    } cases[] = {
        {3, false, QStringLiteral("playing...")},
        {6, false, QStringLiteral("buffering...")},
        {9, false, QStringLiteral("connecting...")},
        {10, false, QStringLiteral("press play...")},
        // A station that could not be reached must not look like one waiting for Play.
        {10, true, QStringLiteral("failed...")},
        // Failing is a reason only where the player gave up: a retry is connecting.
        {9, true, QStringLiteral("connecting...")},
        // After Stop the strip must not go on saying "playing...".
        {1, false, QStringLiteral("stopped...")},
        {0, false, std::nullopt},
        {2, false, std::nullopt},
        {7, false, std::nullopt},
        {11, false, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.state << (test.failed ? " failed" : ""));
        EXPECT_EQ(StatusText(static_cast<PlayState>(test.state), test.failed), test.text);
    }
}

// Each step moves 5 and clamps at the ends: 3 goes down to 0, and 97 up to 100.
TEST(VolumeSteps, MoveByFiveWithinZeroToHundred) {
    const struct {
        int value;
        int down;
        int up;
    } cases[] = {
        {50, 45, 55}, {6, 1, 11},    {5, 0, 10},    {3, 0, 8},      {0, 0, 5},
        {94, 89, 99}, {95, 90, 100}, {97, 92, 100}, {100, 95, 100},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(VolumeStepDown(test.value), test.down);
        EXPECT_EQ(VolumeStepUp(test.value), test.up);
    }
}

// 120 is one notch. A delta in the same direction as the carried rest is added to it, whole
// notches are taken out, and the signed remainder is kept: 90 + 40 = 130 gives one notch and 10. A
// delta against the rest drops it, so 90 then -40 leaves -40 and no notch, and a zero delta keeps
// the rest.
TEST(WheelNotches, WholeNotchesCountAndPartsAddUpInOneDirection) {
    const struct {
        const char* name;
        int rest_before;
        int delta;
        int notches;
        int rest_after;
    } cases[] = {
        {"one notch away", 0, 120, 1, 0},
        {"one notch toward", 0, -120, -1, 0},
        {"a fast turn", 0, 360, 3, 0},
        {"a touchpad's part notch waits", 0, 40, 0, 40},
        {"parts add up to a notch", 90, 40, 1, 10},
        {"parts toward the user add up too", -90, -40, -1, -10},
        {"turning back drops the part", 90, -40, 0, -40},
        {"a notch and a half", 0, 180, 1, 60},
        {"nothing", 30, 0, 0, 30},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // rest is passed by reference and updated in place, which is how it carries between calls.
        int rest = test.rest_before;
        EXPECT_EQ(TakeWheelNotches(rest, test.delta), test.notches);
        EXPECT_EQ(rest, test.rest_after);
    }
}

// Each notch is one key step of 5, clamped to 0..100, so even a million notches either way end at
// the bound.
TEST(WheelNotches, MoveTheVolumeAKeyStepEachWithinZeroToHundred) {
    const struct {
        int value;
        int notches;
        int volume;
    } cases[] = {
        {50, 1, 55}, {50, -2, 40}, {97, 1, 100}, {3, -1, 0}, {0, -1000000, 0}, {100, 1000000, 100},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.value << " by " << test.notches);
        EXPECT_EQ(VolumeAfterWheel(test.value, test.notches), test.volume);
    }
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

// Station, title and error each give a line when present, joined by line breaks. The error line
// gets the "Cannot play: " prefix, and with nothing known the text is empty.
TEST(NowPlayingText, LeavesOutWhatIsNotKnown) {
    const QString s = QStringLiteral("Station");
    const QString t = QStringLiteral("Artist - Title");
    const QString e = QStringLiteral("Not Found (404)");
    EXPECT_EQ(NowPlayingText(s, t, {}), QStringLiteral("Station\nArtist - Title"));
    EXPECT_EQ(NowPlayingText({}, t, {}), t);
    EXPECT_EQ(NowPlayingText(s, {}, e), QStringLiteral("Station\nCannot play: Not Found (404)"));
    EXPECT_EQ(NowPlayingText({}, {}, {}), QString());
}

// The expectations put the line limit at 100 characters: a 100-character line stays whole, and a
// 101-character one becomes 99 characters plus the ellipsis. The error prefix counts toward the
// limit of its line.
TEST(NowPlayingText, ElidesLongLinesAndKeepsShortOnesWhole) {
    const QString ellipsis(QChar(0x2026));
    const QString hundred(100, QLatin1Char('a'));
    const QString long_title = QString(4096, QLatin1Char('t'));
    // A 4 KB title: cut to 99 characters and the ellipsis; the station stays whole.
    EXPECT_EQ(NowPlayingText(QStringLiteral("S"), long_title, {}),
              QStringLiteral("S\n") + QString(99, QLatin1Char('t')) + ellipsis);
    EXPECT_EQ(NowPlayingText({}, hundred, {}), hundred);
    EXPECT_EQ(NowPlayingText(hundred + QLatin1Char('b'), {}, {}),
              QString(99, QLatin1Char('a')) + ellipsis);
    // The reason is a line of its own, cut the same way.
    const QString error = NowPlayingText({}, {}, long_title);
    EXPECT_EQ(error.size(), kTooltipLineLimit);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot play: ttt")));
    EXPECT_TRUE(error.endsWith(ellipsis));
}

// The ellipsis counts toward the limit, which is measured in UTF-16 units. The line is 8 + 2 + 2 =
// 12 units. Limit 10 leaves room for 9 units before the ellipsis, which would end mid-pair, so the
// pair is dropped. Limit 11 keeps one clef whole, and 12 fits unchanged.
TEST(ElideLine, NeverSplitsASurrogatePair) {
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // one character, two UTF-16 units
    const QString line = QString(8, QLatin1Char('x')) + clef + clef;
    // Cut at 10: the pair at units 8-9 would lose its second half; it goes whole.
    EXPECT_EQ(ElideLine(line, 10), QString(8, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_EQ(ElideLine(line, 11), QString(8, QLatin1Char('x')) + clef + QChar(0x2026));
    EXPECT_EQ(ElideLine(line, 12), line);
}

}  // namespace
}  // namespace kavro
