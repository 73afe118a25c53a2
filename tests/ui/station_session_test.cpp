/*
 * Tests StationSession with a FakePlayer and no window: how a saved last station is found again,
 * what the first Play after a restore sends, the play-at-start switch, and stepping to
 * neighbouring stations. Each test starts from the same three stations at indexes 0 to 2, with the
 * switch off. The player's calls are recorded as strings and compared with the expected ones.
 * Values written through one Settings() object are read by the session, so the settings carry from
 * step to step and from test to test.
 */
#include "ui/station_session.h"

#include <gtest/gtest.h>

#include "desktop/settings.h"
#include "fake_player.h"
#include "ui/station_list_model.h"

namespace kavro {
namespace {

// No window anywhere: the session alone with a player and the settings.
class StationSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings carry over between tests, so the switch is turned off here; a test that wants
        // it on sets it itself.
        Settings().SetPlayLastStationAtStart(false);
        session_.Stations().SetStations({{QStringLiteral("One"), "http://127.0.0.1:1/one"},
                                         {QStringLiteral("Two"), "http://127.0.0.1:1/two"},
                                         {QStringLiteral("Three"), "http://127.0.0.1:1/three"}});
    }

    // Declared before session_, so the player is built first and is destroyed after the session
    // that holds it.
    test::FakePlayer player_;
    StationSession session_{player_};
};

// The saved entry is matched first as a whole, then by its stream, then by its name; with no match
// the selection is -1.
TEST_F(StationSessionTest, TheLastStationIsFoundByItsEntryThenItsStreamThenItsName) {
    const struct {
        const char* name;
        Settings::Station saved;
        int selected;
    } cases[] = {
        {"the same entry", {QStringLiteral("Two"), "http://127.0.0.1:1/two"}, 1},
        {"renamed: the same stream", {QStringLiteral("Old name"), "http://127.0.0.1:1/three"}, 2},
        {"moved: the same name", {QStringLiteral("One"), "http://127.0.0.1:1/moved"}, 0},
        {"the stream wins over a name elsewhere",
         {QStringLiteral("One"), "http://127.0.0.1:1/two"},
         1},
        {"gone from the list", {QStringLiteral("Four"), "http://127.0.0.1:1/four"}, -1},
    };
    // Each case gets a fresh player and session, so no selection or call carries into the next
    // case; only Settings is shared.
    for (const auto& c : cases) {
        test::FakePlayer player;
        StationSession session(player);
        session.Stations().SetStations({{QStringLiteral("One"), "http://127.0.0.1:1/one"},
                                        {QStringLiteral("Two"), "http://127.0.0.1:1/two"},
                                        {QStringLiteral("Three"), "http://127.0.0.1:1/three"}});
        // Written before RestoreLastStation, which reads it.
        Settings().SetLastStation(c.saved);
        session.RestoreLastStation();
        EXPECT_EQ(session.Selected(), c.selected) << c.name;
        // The switch is off, so a restore only selects and the player gets no call.
        EXPECT_TRUE(player.calls.isEmpty()) << c.name << ": nothing plays by itself";
    }
}

// The first Play sends the restored station's URL and the second sends a plain "play": the calls
// are "url …/three" then "play".
TEST_F(StationSessionTest, PlayStartsTheRestoredStationOnceThenLeavesItToThePlayer) {
    Settings().SetLastStation({QStringLiteral("Three"), "http://127.0.0.1:1/three"});
    session_.RestoreLastStation();
    session_.Play();
    session_.Play();
    EXPECT_EQ(player_.calls, (QStringList{QStringLiteral("url http://127.0.0.1:1/three"),
                                          QStringLiteral("play")}));
    EXPECT_EQ(session_.ChosenName(), QStringLiteral("Three"));
}

// With the switch on, the restore itself sends the URL, and a later Play sends a plain "play".
TEST_F(StationSessionTest, WithTheSwitchOnTheLastStationPlaysAtOnce) {
    Settings().SetPlayLastStationAtStart(true);
    Settings().SetLastStation({QStringLiteral("Two"), "http://127.0.0.1:1/two"});
    session_.RestoreLastStation();
    EXPECT_EQ(player_.calls, QStringList{QStringLiteral("url http://127.0.0.1:1/two")});
    // Play is the player's own again: the restored station is already playing.
    session_.Play();
    EXPECT_EQ(player_.calls.last(), QStringLiteral("play"));
}

// -1 lands on Three at index 2, and +1 from there wraps round to One at index 0. Each step sends
// one URL and raises one change notice, so the count is 2.
TEST_F(StationSessionTest, NeighboursWrapRoundAndSayTheirChoice) {
    int changes = 0;
    QObject receiver;
    // The lambda is tied to receiver and counts each change notice the session sends.
    session_.WatchChanges(receiver, [&changes] { ++changes; });
    session_.PlayNeighbour(-1);
    session_.PlayNeighbour(1);
    EXPECT_EQ(player_.calls, (QStringList{QStringLiteral("url http://127.0.0.1:1/three"),
                                          QStringLiteral("url http://127.0.0.1:1/one")}));
    EXPECT_EQ(session_.SelectedStation(), 0);
    EXPECT_EQ(session_.ChosenStationName(), QStringLiteral("One"));
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace kavro
