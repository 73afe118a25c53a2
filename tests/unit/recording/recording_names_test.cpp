/*
 * Tests how a recording file is named: SafeFileName turns a title into one name that cannot leave
 * its folder and fits a UTF-8 byte limit, RecordingFileName joins the start time, title, a partial
 * mark and a counter under kMaxFileNameBytes, and SniffContainer with RecordingExtension picks the
 * extension from the first bytes before the content type. Each test is a table of cases run under
 * SCOPED_TRACE so a failure names its row.
 */
#include "core/recording_names.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

QString Repeat(const QString& text, int times) {
    QString out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// An unpaired surrogate does not survive the trip through UTF-8, so equality means no character
// was cut in half.
bool ValidUtf16(const QString& text) {
    return QString::fromUtf8(text.toUtf8()) == text;
}

// Dots and spaces are trimmed from both ends after separators become _, so ../../etc gives
// .._.._etc and then _.._etc; a name left empty, as with .. or only spaces, becomes _. Device
// names match without regard to case and even with an extension, but only as the whole name before
// it, and a numbered one takes a single digit, so COM10 and Console stay.
TEST(SafeFileName, KeepsEveryNameInsideItsFolderOnEveryFileSystem) {
    const struct {
        const char* name;
        QString text;
        QString safe;
    } cases[] = {
        {"plain", QStringLiteral("Radio One"), QStringLiteral("Radio One")},
        {"Hangul", QStringLiteral("한국 방송"), QStringLiteral("한국 방송")},
        {"separators", QStringLiteral("AC/DC \\ live"), QStringLiteral("AC_DC _ live")},
        {"Windows' reserved characters", QStringLiteral("a:b*c?\"d<e>f|g"),
         QStringLiteral("a_b_c__d_e_f_g")},
        {"control characters", QStringLiteral("a\tb\nc\u0001d\u007Fe\u0085f"),
         QStringLiteral("a_b_c_d_e_f")},
        {"parent folder", QStringLiteral(".."), QStringLiteral("_")},
        {"this folder", QStringLiteral("."), QStringLiteral("_")},
        {"climbing out", QStringLiteral("../../etc"), QStringLiteral("_.._etc")},
        {"dots and spaces at the ends", QStringLiteral(" . hidden name. . "),
         QStringLiteral("hidden name")},
        {"empty", QString(), QStringLiteral("_")},
        {"spaces only", QStringLiteral("   "), QStringLiteral("_")},
        {"device name", QStringLiteral("CON"), QStringLiteral("_CON")},
        {"device name with an extension", QStringLiteral("nul.mp3"), QStringLiteral("_nul.mp3")},
        {"numbered device", QStringLiteral("Com7"), QStringLiteral("_Com7")},
        {"no device", QStringLiteral("COM10"), QStringLiteral("COM10")},
        {"no device either", QStringLiteral("Console"), QStringLiteral("Console")},
        {"half a surrogate pair", QString(QChar(0xD83D)) + QStringLiteral("x"),
         QStringLiteral("_x")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SafeFileName(row.text), row.safe);
    }
}

// 47 Hangul at 3 bytes is 141 and 35 emoji at 4 is 140, a 48th or 36th going over the limit. In
// ab😀 at 5 bytes the 4-byte pair would make 6, so it goes whole; abc def cut at 4 leaves abc and a
// space, which is trimmed.
TEST(SafeFileName, CutsToTheByteLimitBetweenCharacters) {
    const struct {
        const char* name;
        QString text;
        int max_bytes;
        QString safe;
    } cases[] = {
        {"ASCII", Repeat(QStringLiteral("a"), 300), kMaxFileNameBytes,
         Repeat(QStringLiteral("a"), kMaxFileNameBytes)},
        {"3-byte Hangul", Repeat(QStringLiteral("한"), 100), kMaxFileNameBytes,
         Repeat(QStringLiteral("한"), 47)},
        {"4-byte characters (surrogate pairs)", Repeat(QStringLiteral("😀"), 40), kMaxFileNameBytes,
         Repeat(QStringLiteral("😀"), 35)},
        {"a pair at the cut", QStringLiteral("ab😀"), 5, QStringLiteral("ab")},
        {"a cut that leaves a space at the end", QStringLiteral("abc def"), 4,
         QStringLiteral("abc")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const QString safe = SafeFileName(row.text, row.max_bytes);
        EXPECT_EQ(safe, row.safe);
        EXPECT_LE(safe.toUtf8().size(), row.max_bytes);
        EXPECT_TRUE(ValidUtf16(safe));
    }
}

// The time is written with dots rather than colons, which the sanitizing cases replace. A title's
// trailing dot is trimmed before the extension, and a title of only dots and spaces leaves no
// title at all rather than _.
TEST(RecordingFileName, IsTheStartTimeAndTheSafeTitle) {
    const QDateTime start(QDate(2026, 12, 13), QTime(8, 5, 9));
    EXPECT_EQ(RecordingFileName(start, QString(), QStringLiteral("mp3")),
              QStringLiteral("2026-12-13 08.05.09.mp3"));
    EXPECT_EQ(RecordingFileName(start, QStringLiteral("AC/DC - T.N.T."), QStringLiteral("aac")),
              QStringLiteral("2026-12-13 08.05.09 AC_DC - T.N.T.aac"));
    EXPECT_EQ(RecordingFileName(start, QStringLiteral("  ...  "), QStringLiteral("ogg")),
              QStringLiteral("2026-12-13 08.05.09.ogg"));
    // A counter of 2 or more is added as (n); the first call in the partial test passes 1 and gets
    // none.
    EXPECT_EQ(RecordingFileName(start, QStringLiteral("Song"), QStringLiteral("mp3"), 2),
              QStringLiteral("2026-12-13 08.05.09 Song (2).mp3"));
    const QString longest =
        RecordingFileName(start, Repeat(QStringLiteral("노래"), 100), QStringLiteral("opus"), 12);
    EXPECT_LE(longest.toUtf8().size(), kMaxFileNameBytes);
    EXPECT_TRUE(longest.startsWith(QStringLiteral("2026-12-13 08.05.09 노래노래")));
    // The title is cut to make room for the time, counter and extension, and the cut may fall
    // after either character of the repeated pair.
    EXPECT_TRUE(longest.endsWith(QStringLiteral("래 (12).opus")) ||
                longest.endsWith(QStringLiteral("노 (12).opus")));
}

// (partial) goes between the title and the counter, and with no title it follows the time
// directly.
TEST(RecordingFileName, APartialSongSaysSoAfterItsTitleInEveryLengthOfTitle) {
    const QDateTime start(QDate(2026, 12, 13), QTime(8, 5, 9));
    EXPECT_EQ(RecordingFileName(start, QStringLiteral("A - B"), QStringLiteral("mp3"), 1, true),
              QStringLiteral("2026-12-13 08.05.09 A - B (partial).mp3"));
    EXPECT_EQ(RecordingFileName(start, QString(), QStringLiteral("aac"), 3, true),
              QStringLiteral("2026-12-13 08.05.09 (partial) (3).aac"));
    const QString longest = RecordingFileName(start, Repeat(QStringLiteral("노래"), 100),
                                              QStringLiteral("mp3"), 2, true);
    EXPECT_LE(longest.toUtf8().size(), kMaxFileNameBytes);
    EXPECT_TRUE(longest.endsWith(QStringLiteral(" (partial) (2).mp3")));
    // The full name already obeys SafeFileName's rules, so sanitizing it again changes nothing.
    EXPECT_EQ(SafeFileName(longest), longest);
}

QByteArray Repeated(const QByteArray& frame, int times) {
    QByteArray bytes;
    for (int i = 0; i < times; ++i) {
        bytes.append(frame);
    }
    return bytes;
}

// Bytes win over the type: ADTS or Ogg bytes under audio/mpeg still give aac or ogg. With no bytes
// the type decides, its parameters ignored; FLAC and WAV get their own extension though their
// container stays Unknown, and anything else gets bin.
TEST(RecordingExtension, ComesFromTheBytesFirstAndTheContentTypeAfter) {
    QByteArray mp3_frame("\xFF\xFB\x90\x00", 4);
    mp3_frame.append(QByteArray(413, '\x11'));
    QByteArray adts_frame("\xFF\xF1\x50\x80\x2E\x7F\xFC", 7);
    adts_frame.append(QByteArray(371 - 7, '\x22'));
    const QByteArray mp3 = Repeated(mp3_frame, 4);
    const QByteArray adts = Repeated(adts_frame, 4);
    QByteArray vorbis("OggS\0\x02", 6);
    vorbis.append(QByteArray(20, '\0'));
    vorbis.append("\x01\x1E\x01vorbis");
    // Opus keeps the first 28 bytes of the Vorbis page and differs only in what follows.
    QByteArray opus = vorbis.left(28);
    opus.append("OpusHead");
    const struct {
        const char* name;
        QByteArray content_type;
        QByteArray start;
        AudioContainer container;
        const char* extension;
    } cases[] = {
        {"MP3", "audio/mpeg", mp3, AudioContainer::Mp3, "mp3"},
        {"AAC named audio/mpeg", "audio/mpeg", adts, AudioContainer::Adts, "aac"},
        {"AAC+", "audio/aacp", adts, AudioContainer::Adts, "aac"},
        {"AAC before its bytes", "audio/aac; charset=x", "", AudioContainer::Adts, "aac"},
        {"MP3 unnamed", "application/octet-stream", mp3, AudioContainer::Mp3, "mp3"},
        {"Ogg Vorbis", "application/ogg", vorbis, AudioContainer::Ogg, "ogg"},
        {"Ogg Opus", "audio/ogg", opus, AudioContainer::Ogg, "opus"},
        {"Ogg named audio/mpeg", "audio/mpeg", vorbis, AudioContainer::Ogg, "ogg"},
        {"FLAC", "audio/flac", "fLaC", AudioContainer::Unknown, "flac"},
        {"FLAC unnamed", "", "fLaC", AudioContainer::Unknown, "flac"},
        {"WAV", "audio/x-wav", "RIFF", AudioContainer::Unknown, "wav"},
        {"odd subtype", "audio/x-ms-wma", "0&", AudioContainer::Unknown, "bin"},
        {"not audio", "text/html", "<html>", AudioContainer::Unknown, "bin"},
        {"nothing", "", "", AudioContainer::Unknown, "bin"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const AudioContainer container = SniffContainer(row.content_type, row.start);
        EXPECT_EQ(container, row.container);
        EXPECT_EQ(RecordingExtension(container, row.content_type, row.start),
                  QString::fromLatin1(row.extension));
    }
}

}  // namespace
}  // namespace kavro
