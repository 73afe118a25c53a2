#include "app/status_display.h"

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
        {0, std::nullopt},
        {1, std::nullopt},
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

}  // namespace
}  // namespace kavro
