/*
 * Tests the pure helpers behind the now-playing display: splitting a stream title into artist and
 * title, building a TrackInfo that falls back on the station, naming the playback status, and
 * stepping between stations in a list. Each test runs a table of cases and names the row in any
 * failure.
 */
#include "core/now_playing.h"

#include <ostream>

#include <gtest/gtest.h>

namespace kavro {

// These are declared in kavro itself, the namespace of the printed types, so googletest finds them
// by argument-dependent lookup. Failing values then print as readable text instead of raw bytes.
void PrintTo(const IcyTitleParts& parts, std::ostream* out) {
    *out << "{artist \"" << parts.artist.toStdString() << "\", title \""
         << parts.title.toStdString() << "\"}";
}

void PrintTo(const TrackInfo& track, std::ostream* out) {
    *out << "{title \"" << track.title.toStdString() << "\", artists \""
         << track.artists.join(QLatin1Char('|')).toStdString() << "\", album \""
         << track.album.toStdString() << "\"}";
}

namespace {

TEST(SplitIcyTitle, SplitsAtTheFirstSpacedHyphenAndKeepsTheRestWhole) {
    // The rows expect a hyphen, en dash or em dash to separate only when each side of it is white
    // space or an end of the trimmed text, so "-5" and "Pre–War" stay whole. The first separator
    // wins, and a doubled one collapses. When either side is empty, the other side becomes the
    // title with no artist: "Artist -" gives the title "Artist".
    const struct {
        const char* name;
        const char* icy;
        const char* artist;
        const char* title;
    } cases[] = {
        {"plain", "Artist - Title", "Artist", "Title"},
        {"later separators stay in the title", "AC/DC - Back In Black - Live", "AC/DC",
         "Back In Black - Live"},
        {"hyphens inside words are no separator", "Jay-Z - Run-This-Town", "Jay-Z",
         "Run-This-Town"},
        {"extra white space", "  Artist \t-   Title  ", "Artist", "Title"},
        {"Hangul", "아이유 - 밤편지", "아이유", "밤편지"},
        {"en dash", "Artist \u2013 Title", "Artist", "Title"},
        {"em dash", "Artist \u2014 Title", "Artist", "Title"},
        {"the first of mixed separators", "A \u2014 B - C", "A", "B - C"},
        {"a dash inside a word is no separator", "Pre\u2013War \u2013 Song", "Pre\u2013War",
         "Song"},
        {"a dangling en dash", "Artist \u2013", "", "Artist"},
        {"no separator", "Morning News", "", "Morning News"},
        {"unspaced hyphen", "Artist -Title", "", "Artist -Title"},
        {"leading minus", "-5 degrees tonight", "", "-5 degrees tonight"},
        {"no artist", " - Title", "", "Title"},
        {"no title", "Artist - ", "", "Artist"},
        {"no title, trimmed by the station", "Artist -", "", "Artist"},
        {"doubled separator", "Artist - - Title", "Artist", "Title"},
        {"both sides empty", " - ", "", ""},
        {"only a hyphen", "-", "", ""},
        {"empty", "", "", ""},
        {"white space", "   ", "", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(SplitIcyTitle(QString::fromUtf8(test.icy)),
                  (IcyTitleParts{QString::fromUtf8(test.artist), QString::fromUtf8(test.title)}));
    }
}

TEST(DescribeTrack, UsesTheTitlesPartsAndFallsBackOnTheStation) {
    const QString station = QStringLiteral("Radio One");
    // A TrackInfo is title, artists and album. A usable title gives the song, with the station as
    // album. With no usable title, the station becomes the title and the album stays empty.
    const struct {
        const char* name;
        QString station;
        QString icy;
        TrackInfo track;
    } cases[] = {
        {"split title",
         station,
         QStringLiteral("Artist - Song"),
         {QStringLiteral("Song"), {QStringLiteral("Artist")}, station}},
        {"whole title",
         station,
         QStringLiteral("Morning News"),
         {QStringLiteral("Morning News"), {}, station}},
        {"no title", station, QString(), {station, {}, QString()}},
        {"placeholder title", station, QStringLiteral(" - "), {station, {}, QString()}},
        {"no station",
         QString(),
         QStringLiteral("A - B"),
         {QStringLiteral("B"), {QStringLiteral("A")}, QString()}},
        {"nothing at all", QString(), QString(), {}},
        {"control bytes in the title and station become spaces",
         QStringLiteral("Radio\rOne"),
         QStringLiteral("\x1b[1mArtist\a - Song\r\nNext"),
         {QStringLiteral("Song Next"), {QStringLiteral("[1mArtist")}, station}},
        {"a title of binary junk names no song",
         station,
         QStringLiteral("\x01\x02\x03ab"),
         {station, {}, QString()}},
    };
    // In the control-byte row, the escape, bell, CR and LF all act as white space: runs become
    // single spaces and the ends are trimmed. So "Song\r\nNext" becomes "Song Next" and
    // "Radio\rOne" becomes "Radio One". The binary row expects even the "ab" left after the
    // control bytes to name no song.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(DescribeTrack(test.station, test.icy), test.track);
    }
    // A lone hyphen with no station gives an empty track, while a station alone is enough for a
    // non-empty one.
    EXPECT_TRUE(DescribeTrack(QString(), QStringLiteral("-")).IsEmpty());
    EXPECT_FALSE(DescribeTrack(station, QString()).IsEmpty());
}

TEST(PlaybackStatusName, IsPlayingWhileSoundIsOnItsWay) {
    const struct {
        int state;
        const char* status;
    } cases[] = {
        {3, "Playing"}, {6, "Playing"},  {9, "Playing"}, {0, "Stopped"},
        {1, "Stopped"}, {10, "Stopped"}, {2, "Stopped"}, {7, "Stopped"},
    };
    // The states are given as plain numbers and cast, so the table also pins PlayState's numeric
    // values. Reordering the enum would change which states report Playing.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.state);
        EXPECT_EQ(PlaybackStatusName(static_cast<PlayState>(test.state)),
                  QLatin1String(test.status));
    }
}

TEST(HasNeighbourStation, NeedsAnotherStationThanTheSelectedOne) {
    const struct {
        int count;
        int current;
        bool has;
    } cases[] = {
        {0, -1, false}, {1, -1, true}, {1, 0, false}, {2, 0, true},
        {2, 1, true},   {5, 4, true},  {1, 3, true},
    };
    // A row outside the list counts as nothing selected. One station with row 3 still has a
    // neighbour in that station, while one station that is itself selected has none.
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.count << " stations, current " << test.current);
        EXPECT_EQ(HasNeighbourStation(test.count, test.current), test.has);
    }
}

TEST(NeighbourStation, StepsAndWrapsRoundAtBothEnds) {
    const struct {
        const char* name;
        int current;
        int step;
        int count;
        std::optional<int> expected;
    } cases[] = {
        {"next", 1, 1, 3, 2},
        {"previous", 1, -1, 3, 0},
        {"next after the last is the first", 2, 1, 3, 0},
        {"previous before the first is the last", 0, -1, 3, 2},
        {"a step longer than the list goes round", 1, 7, 3, 2},
        {"a long step back goes round", 1, -7, 3, 0},
        {"one station is its own neighbour", 0, -1, 1, 0},
        {"none chosen: next is the first", -1, 1, 3, 0},
        {"none chosen: previous is the last", -1, -1, 3, 2},
        {"a row past the list counts as none chosen", 5, 1, 3, 0},
        {"an empty list has no neighbour", -1, 1, 0, std::nullopt},
        {"an empty list has none backwards either", 0, -1, 0, std::nullopt},
    };
    // Worked rows: from row 1 in 3 stations, a step of 7 lands on (1 + 7) mod 3 = 2, and a step of
    // -7 on (1 - 7) mod 3 = 0. With nothing chosen, or a row past the end, a forward step gives 0
    // and a backward one gives count - 1.
    for (const auto& c : cases) {
        EXPECT_EQ(NeighbourStation(c.current, c.step, c.count), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kavro
