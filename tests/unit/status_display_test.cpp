#include "core/status_display.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(StatusText, NamesTheStatesThatHaveAText) {
    const struct {
        int state;
        std::optional<QString> text;
    } cases[] = {
        {3, QStringLiteral("playing...")},
        {6, QStringLiteral("buffering...")},
        {9, QStringLiteral("connecting...")},
        {10, QStringLiteral("press play...")},
        // After Stop the strip must not go on saying "playing...".
        {1, QStringLiteral("stopped...")},
        {0, std::nullopt},
        {2, std::nullopt},
        {7, std::nullopt},
        {11, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.state);
        EXPECT_EQ(StatusText(static_cast<PlayState>(test.state)), test.text);
    }
}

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

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

TEST(NowPlayingText, LeavesOutWhatIsNotKnown) {
    const QString s = QStringLiteral("Station");
    const QString t = QStringLiteral("Artist - Title");
    const QString e = QStringLiteral("Not Found (404)");
    EXPECT_EQ(NowPlayingText(s, t, {}), QStringLiteral("Station\nArtist - Title"));
    EXPECT_EQ(NowPlayingText({}, t, {}), t);
    EXPECT_EQ(NowPlayingText(s, {}, e), QStringLiteral("Station\nCannot play: Not Found (404)"));
    EXPECT_EQ(NowPlayingText({}, {}, {}), QString());
}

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
