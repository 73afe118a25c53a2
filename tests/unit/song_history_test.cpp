/*
 * Tests the song-history core. CleanStreamTitle tidies a raw stream title or rejects it as junk,
 * and TitleChangeFilter passes a cleaned title only when it is a new song. SongCopyText formats a
 * title for copying. SongHistory keeps a bounded list, newest first, and writes it to and reads it
 * back from a versioned JSON form. A filter carries the last accepted title between Accept calls
 * until Reset, and Parse returns whatever entries it can use from damaged bytes rather than
 * failing.
 */
#include "core/song_history.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Cleaning collapses runs of white space to one space, trims the ends and drops a stray control
// character. The binary and replacement-character samples give the empty string, and Hangul text
// passes unchanged.
TEST(CleanStreamTitle, KeepsTextAndRefusesJunk) {
    const struct {
        const char* name;
        QString raw;
        QString clean;
    } cases[] = {
        {"plain", QStringLiteral("Artist - Song"), QStringLiteral("Artist - Song")},
        {"spacing", QStringLiteral("  Artist \t-  Song \n"), QStringLiteral("Artist - Song")},
        {"a stray control character", QStringLiteral("Artist\x01 - Song Title"),
         QStringLiteral("Artist - Song Title")},
        {"empty", QString(), QString()},
        {"white space", QStringLiteral(" \t "), QString()},
        {"binary bytes read as Latin-1",
         QString::fromLatin1("\x01\x02\xff\xfe\x03\x04\x80\x10\x7f", 9), QString()},
        {"replacement characters", QStringLiteral("\uFFFD\uFFFD\uFFFDab"), QString()},
        {"Hangul", QStringLiteral("아이유 - 밤편지"), QStringLiteral("아이유 - 밤편지")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(CleanStreamTitle(test.raw), test.clean);
    }
}

// The filter compares against the last accepted title ignoring case and spacing, so a repeat is
// refused even after an empty gap. It also refuses either station name, a bare separator and junk.
// A different title is accepted, after which the earlier one counts as new again, and Reset
// forgets the last title.
TEST(TitleChangeFilter, PassesOnlyNewSongs) {
    const QStringList names{QStringLiteral("Jazz FM"), QStringLiteral("JAZZ-FM Stream")};
    const struct {
        const char* name;
        QString raw;
        std::optional<QString> accepted;
    } steps[] = {
        {"first song", QStringLiteral("A - One"), QStringLiteral("A - One")},
        {"repeated every block", QStringLiteral("A - One"), std::nullopt},
        {"repeated with other spacing and case", QStringLiteral(" a  -  one "), std::nullopt},
        {"empty between songs", QString(), std::nullopt},
        {"the same song after the gap", QStringLiteral("A - One"), std::nullopt},
        {"the list's name echoed", QStringLiteral("jazz fm"), std::nullopt},
        {"the stream's name echoed", QStringLiteral("JAZZ-FM Stream"), std::nullopt},
        {"only a separator", QStringLiteral(" - "), std::nullopt},
        {"binary", QString::fromLatin1("\x05\x06\xfa\x07", 4), std::nullopt},
        {"next song", QStringLiteral("B - Two"), QStringLiteral("B - Two")},
        {"back to the first", QStringLiteral("A - One"), QStringLiteral("A - One")},
    };
    TitleChangeFilter filter;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(filter.Accept(step.raw, names), step.accepted);
    }
    filter.Reset();
    EXPECT_EQ(filter.Accept(QStringLiteral("A - One"), names), QStringLiteral("A - One"));
}

// Spacing around the dash becomes a single space, and a dash without spaces stays as it is. An
// empty artist leaves just the title, and a typographic dash is copied as a hyphen.
TEST(SongCopyText, IsArtistDashTitle) {
    EXPECT_EQ(SongCopyText(QStringLiteral("Artist - Title")), QStringLiteral("Artist - Title"));
    EXPECT_EQ(SongCopyText(QStringLiteral("Artist-Title")), QStringLiteral("Artist-Title"));
    EXPECT_EQ(SongCopyText(QStringLiteral("Artist -   Title - Live")),
              QStringLiteral("Artist - Title - Live"));
    EXPECT_EQ(SongCopyText(QStringLiteral(" - Title")), QStringLiteral("Title"));
    // A typographic dash copies as the hyphen.
    EXPECT_EQ(SongCopyText(QStringLiteral("Artist \u2014 Title")),
              QStringLiteral("Artist - Title"));
    EXPECT_EQ(SongCopyText(QString()), QString());
}

// Test songs are one minute apart from a fixed UTC moment and cycle over three station names.
// Songs with different n are distinct, and equal calls compare equal.
PlayedSong Song(int n) {
    return {QDateTime(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC).addSecs(n * 60),
            QStringLiteral("Station %1").arg(n % 3), QStringLiteral("Artist - Song %1").arg(n)};
}

// 130 adds keep the newest 100, songs 129 down to 30, with the latest first. Newest(10) takes the
// first ten, ending at 120, and an empty history yields none.
TEST(SongHistory, KeepsTheNewestHundredNewestFirst) {
    SongHistory history;
    for (int n = 0; n < 130; ++n) {
        history.Add(Song(n));
    }
    ASSERT_EQ(history.Songs().size(), SongHistory::kLimit);
    EXPECT_EQ(history.Songs().first(), Song(129));
    EXPECT_EQ(history.Songs().last(), Song(30));
    const QList<PlayedSong> ten = history.Newest(10);
    ASSERT_EQ(ten.size(), 10);
    EXPECT_EQ(ten.last(), Song(120));
    EXPECT_EQ(SongHistory().Newest(10).size(), 0);
}

TEST(SongHistory, RoundTripsThroughItsFileForm) {
    SongHistory history;
    for (int n = 0; n < 5; ++n) {
        history.Add(Song(n));
    }
    // Text a file of JSON has to escape.
    history.Add({Song(5).played_at, QStringLiteral("\"Quoted\" & <b>"),
                 QStringLiteral("가수 - \\제목\\ \"x\"")});
    // Serialize then Parse must give an equal list, order included.
    const SongHistory read = SongHistory::Parse(history.Serialize());
    EXPECT_EQ(read.Songs(), history.Songs());
}

// Bad structure, another version number or a file cut short yields an empty history. Within a good
// file, an entry with no time or a junk title is skipped and the rest are kept.
TEST(SongHistory, ReadsDamagedFilesAsWhatCanBeUsed) {
    const QByteArray good = QByteArrayLiteral(
        R"({"version":1,"songs":[{"time":"2026-12-13T08:00:00.000Z","station":"S","title":"A - B"}]})");
    const struct {
        const char* name;
        QByteArray bytes;
        qsizetype songs;
    } cases[] = {
        {"whole", good, 1},
        {"empty file", QByteArray(), 0},
        {"cut short by a crash", good.left(good.size() / 2), 0},
        {"binary", QByteArray("\x00\xff\x13\x37", 4), 0},
        {"another version", QByteArray(good).replace("\"version\":1", "\"version\":7"), 0},
        {"a list, not an object", QByteArrayLiteral("[1,2,3]"), 0},
        {"songs not a list", QByteArrayLiteral(R"({"version":1,"songs":"x"})"), 0},
        {"a song without a time",
         QByteArrayLiteral(
             R"({"version":1,"songs":[{"title":"A"},{"time":"2026-12-13T08:00:00Z","title":"B"}]})"),
         1},
        {"a junk title",
         QByteArrayLiteral(
             R"({"version":1,"songs":[{"time":"2026-12-13T08:00:00Z","title":"\u0001\u0002"}]})"),
         0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(SongHistory::Parse(test.bytes).Songs().size(), test.songs);
    }
}

// Of the 150 entries in the file, Parse keeps kLimit, and T0 staying first shows the entries at
// the start of the file are the ones kept, in file order.
TEST(SongHistory, ReadsNoMoreThanItsLimitFromAFile) {
    QByteArray bytes = QByteArrayLiteral(R"({"version":1,"songs":[)");
    for (int n = 0; n < 150; ++n) {
        // Each entry after the first is preceded by a comma, so the array stays valid JSON.
        bytes += QStringLiteral(R"(%1{"time":"2026-12-13T08:00:00Z","station":"S","title":"T%2"})")
                     .arg(n == 0 ? QString() : QStringLiteral(","))
                     .arg(n)
                     .toUtf8();
    }
    bytes += "]}";
    const SongHistory history = SongHistory::Parse(bytes);
    ASSERT_EQ(history.Songs().size(), SongHistory::kLimit);
    EXPECT_EQ(history.Songs().first().title, QStringLiteral("T0"));
}

}  // namespace
}  // namespace kavro
