/*
 * Tests the station-list reader, which turns a downloaded body into name and address entries.
 * CutLines splits bytes into lines and SplitFields splits a line at a delimiter. ParseStationList
 * combines them, skipping comments and blank lines, and records one error while keeping the good
 * lines. A body is either plain text or an encoded form, three lead characters followed by text
 * made by EncodeText. RecogniseStationListForm tells the two apart, DecodeStationListBody undoes
 * the encoding, and ParseStationListBody handles either form.
 */
#include "core/station_list.h"

#include <gtest/gtest.h>

#include "core/base64.h"

namespace kavro {
namespace {

using Lines = QList<QByteArray>;

// CR, LF and CR LF each end a line, and LF followed by CR counts as two ends, leaving an empty
// line between them. A final line end adds no line, but a second one adds an empty line, and a NUL
// byte stays inside its line.
TEST(CutLines, Cases) {
    const struct {
        const char* name;
        QByteArray text;
        Lines expected;
    } cases[] = {
        {"empty", "", {}},
        {"one line without end", "a", {"a"}},
        {"final line end adds nothing", "a\n", {"a"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF", "a\nb", {"a", "b"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"two final line ends leave an empty line", "a\n\n", {"a", ""}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"a lone line end", "\n", {""}},
        {"byte 0 stays in its line",
         QByteArray("a\nb\0c\nd", 7),
         {"a", QByteArray("b\0c", 3), "d"}},
        {"byte 0 first", QByteArray("\0a", 2), {QByteArray("\0a", 2)}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(CutLines(test.text), test.expected);
    }
}

// Empty text gives no field, and one trailing empty field is dropped, so "a|" and "|" each give a
// single field. A longer delimiter splits only at its full sequence.
TEST(SplitFields, Cases) {
    const struct {
        const char* name;
        QByteArray delimiter;
        QByteArray text;
        Lines expected;
    } cases[] = {
        {"empty text gives no field", "|", "", {}},
        {"no delimiter is one field", "|", "abc", {"abc"}},
        {"two fields", "|", "a|b", {"a", "b"}},
        {"leading delimiter", "|", "|b", {"", "b"}},
        {"two in a row", "|", "a||b", {"a", "", "b"}},
        {"trailing delimiter adds nothing", "|", "a|", {"a"}},
        {"only a delimiter", "|", "|", {""}},
        {"three fields", "|", "a|b|c", {"a", "b", "c"}},
        {"longer delimiter", "::", "a::b:c", {"a", "b:c"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(SplitFields(test.delimiter, test.text), test.expected);
    }
}

// The one error text the parser reports for a damaged line, however many such lines there are.
constexpr auto kIndexError = "List index out of bounds (1)";

// A line becomes an entry from its first two fields, and extra fields are ignored. A # as the
// line's first byte makes a comment, while a leading space or tab stays in the name. A line with
// only one field, or with a NUL byte outside a comment, is left out and sets the error, and
// parsing goes on. Empty and white-space-only lines are skipped, and duplicates are kept.
TEST(ParseStationList, Cases) {
    const struct {
        const char* name;
        QByteArray text;
        QList<StationEntry> entries;
        QString error;
    } cases[] = {
        {"empty", "", {}, {}},
        {"two entries", "A|http://a\nB|http://b", {{"A", "http://a"}, {"B", "http://b"}}, {}},
        {"final line break", "A|u\r\n", {{"A", "u"}}, {}},
        {"CR LF, LF and CR agree",
         "A|u\r\nB|v\nC|w\rD|x",
         {{"A", "u"}, {"B", "v"}, {"C", "w"}, {"D", "x"}},
         {}},
        {"comment skipped whatever follows", "#|x\n#\nA|u", {{"A", "u"}}, {}},
        {"space then # is an entry", " #A|u", {{" #A", "u"}}, {}},
        {"empty name", "|u", {{"", "u"}}, {}},
        {"empty address", "A||x", {{"A", ""}}, {}},
        {"extra fields ignored", "A|u|x|y", {{"A", "u"}}, {}},
        {"duplicates stay", "A|u\nA|v", {{"A", "u"}, {"A", "v"}}, {}},
        {"a line without its address fails, the lines after it still count",
         "A|u\nB\nC|w",
         {{"A", "u"}, {"C", "w"}},
         QString::fromLatin1(kIndexError)},
        {"only a trailing delimiter fails", "A|", {}, QString::fromLatin1(kIndexError)},
        {"several bad lines give the error once",
         "x\nA|u\ny|\nz\nB|v",
         {{"A", "u"}, {"B", "v"}},
         QString::fromLatin1(kIndexError)},
        {"empty line between entries is skipped", "A|u\n\nB|v", {{"A", "u"}, {"B", "v"}}, {}},
        {"LF CR between entries is skipped", "A|u\n\rB|v", {{"A", "u"}, {"B", "v"}}, {}},
        {"whitespace-only lines are skipped",
         "  \nA|u\n \t \n\tB|v\n\n",
         {{"A", "u"}, {"\tB", "v"}},
         {}},
        {"two final line breaks add nothing", "A|u\nB|v\n\n", {{"A", "u"}, {"B", "v"}}, {}},
        // A NUL is a damaged line: reported, and the lines after it still count.
        {"byte 0 in an address",
         QByteArray("A|u\nB|v\0junk\nC|w", 16),
         {{"A", "u"}, {"C", "w"}},
         QString::fromLatin1(kIndexError)},
        {"byte 0 first",
         QByteArray("\0A|u\nB|v", 8),
         {{"B", "v"}},
         QString::fromLatin1(kIndexError)},
        {"byte 0 in a comment is no harm", QByteArray("#\0\nB|v", 6), {{"B", "v"}}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const ParsedStationList parsed = ParseStationList(test.text);
        EXPECT_EQ(parsed.entries, test.entries);
        EXPECT_EQ(parsed.error, test.error);
    }
}

// Exactly three lead bytes are dropped before decoding, whatever they hold: letters, a byte-order
// mark, NULs or line ends. Bodies of three bytes or fewer decode to nothing.
TEST(DecodeStationListBody, DropsThreeCharactersWhateverTheyAre) {
    const QByteArray list = "Radio|http://radio.example/live\n";
    for (const QByteArray& lead : {QByteArray("abc"), QByteArray("\xef\xbb\xbf"),
                                   QByteArray(3, '\0'), QByteArray("\r\n|")}) {
        SCOPED_TRACE(lead.toHex().constData());
        EXPECT_EQ(DecodeStationListBody(lead + EncodeText(list)), list);
    }
    for (const QByteArray& short_body : {QByteArray(), QByteArray("a"), QByteArray("abc")}) {
        EXPECT_EQ(DecodeStationListBody(short_body), QByteArray());
    }
}

TEST(RecogniseStationListForm, Cases) {
    // An empty body counts as encoded. A trailing line break, or a byte-order mark as the three
    // lead characters, still leaves a body encoded. The plain samples are recognised as plain,
    // even after a byte-order mark: some have delimiters, one is only a comment, and one is two
    // bare lines.
    const QByteArray encoded = "~~~" + EncodeText("A|u\nB|v\n");
    const struct {
        const char* name;
        QByteArray body;
        StationListForm form;
    } cases[] = {
        {"encoded", encoded, StationListForm::Encoded},
        {"encoded with a final line break", encoded + "\r\n", StationListForm::Encoded},
        {"encoded with a byte-order mark as its three characters",
         "\xEF\xBB\xBF" + EncodeText("A|u"), StationListForm::Encoded},
        {"empty", "", StationListForm::Encoded},
        {"one plain line", "A|http://a", StationListForm::Plain},
        {"plain lines", "A|u\nB|v\n", StationListForm::Plain},
        {"comment only", "# nothing yet", StationListForm::Plain},
        {"plain after a byte-order mark", "\xEF\xBB\xBF# list\nA|u", StationListForm::Plain},
        {"lines without a delimiter are plain", "first\nsecond", StationListForm::Plain},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(RecogniseStationListForm(test.body), test.form);
    }
}

// The same list must give identical entries as plain text, behind a byte-order mark, and encoded
// behind three lead bytes. The comment and empty line are skipped and the Hangul name is kept
// intact.
TEST(ParseStationListBody, BothFormsGiveTheSameEntries) {
    const QByteArray text = "# mine\nKBS 클래식 FM|http://a/classic\n\nMBC|http://a/mbc\n";
    const QList<StationEntry> expected = {{"KBS 클래식 FM", "http://a/classic"},
                                          {"MBC", "http://a/mbc"}};
    for (const QByteArray& body :
         {text, "\xEF\xBB\xBF" + text, QByteArray("KR1") + EncodeText(text)}) {
        // Traces by the first 12 bytes in hex, enough to tell the three bodies apart.
        SCOPED_TRACE(body.first(12).toHex().constData());
        const ParsedStationList parsed = ParseStationListBody(body);
        EXPECT_EQ(parsed.entries, expected);
        EXPECT_EQ(parsed.error, QString());
    }
}

// Leading white space and a byte-order mark are passed over before looking for markup at the
// start. A tag inside a plain list line does not count, and empty or blank bodies are not pages.
TEST(LooksLikeWebPage, Cases) {
    const struct {
        const char* name;
        QByteArray body;
        bool web_page;
    } cases[] = {
        {"HTML", "<!DOCTYPE html><html>", true},
        {"after blank lines and a byte-order mark", "\xEF\xBB\xBF \r\n\t<html>", true},
        {"XML", "<?xml version=\"1.0\"?>", true},
        {"encoded list", "~~~" + EncodeText("A|u"), false},
        {"plain list naming a tag", "A <b>|http://a", false},
        {"empty", "", false},
        {"blank", " \n ", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(LooksLikeWebPage(test.body), test.web_page);
    }
}

}  // namespace
}  // namespace kavro
