// The player's small pure rules: the volume curve, the reconnect schedule and the
// reading of metadata text.
#include <gtest/gtest.h>

#include <QStringDecoder>

#include "core/icy_text.h"
#include "core/reconnect_schedule.h"
#include "core/volume_curve.h"

namespace kavro {
namespace {

using std::chrono::milliseconds;

TEST(VolumeGain, IsCubicAndClamped) {
    const struct {
        int volume;
        double gain;
    } cases[] = {
        {0, 0.0}, {50, 0.125}, {100, 1.0}, {10, 0.001}, {80, 0.512}, {-5, 0.0}, {150, 1.0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.volume);
        EXPECT_DOUBLE_EQ(VolumeGain(test.volume), test.gain);
    }
}

TEST(ReconnectDelay, StartsShortBacksOffAndCaps) {
    EXPECT_EQ(ReconnectDelay(0), milliseconds(250));
    EXPECT_EQ(ReconnectDelay(1), milliseconds(500));
    EXPECT_EQ(ReconnectDelay(2), milliseconds(1000));
    milliseconds total{0};
    for (int attempt = 0; attempt < 10; ++attempt) {
        EXPECT_LE(ReconnectDelay(attempt), milliseconds(1000)) << attempt;
        total += ReconnectDelay(attempt);
    }
    // A restart within the first ten seconds is caught within a second.
    EXPECT_GE(total, milliseconds(8000));
    for (int attempt = 1; attempt < 40; ++attempt) {
        EXPECT_GE(ReconnectDelay(attempt), ReconnectDelay(attempt - 1)) << attempt;
    }
    EXPECT_EQ(ReconnectDelay(13), milliseconds(10000));
    EXPECT_EQ(ReconnectDelay(1000), milliseconds(10000));
    EXPECT_EQ(ReconnectDelay(-1), milliseconds(250));
}

// What GStreamer makes of metadata bytes that are not UTF-8.
QString AsWindows1252(const QByteArray& bytes) {
    QStringDecoder decoder("windows-1252");
    if (decoder.isValid()) {
        return decoder.decode(bytes);
    }
    return QString::fromLatin1(bytes);
}

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

TEST(IcyText, ShowsTheCp949ReadingWhereTheBytesAreCp949) {
    // "안녕 라디오 - 노래" in CP949.
    const QByteArray cp949 = "\xBE\xC8\xB3\xE7 \xB6\xF3\xB5\xF0\xBF\xC0 - \xB3\xEB\xB7\xA1";
    const struct {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"cp949 read as windows-1252", AsWindows1252(cp949), Utf8("안녕 라디오 - 노래")},
        {"cp949 read as latin-1", QString::fromLatin1(cp949), Utf8("안녕 라디오 - 노래")},
        // UHC lead bytes 0x81..0xA0 land on Windows-1252's typographic marks.
        {"extended hangul through windows-1252 marks", AsWindows1252("\x81\x41\x8C\x63"),
         Utf8("갂똠")},
        {"ascii stays", Utf8("Artist - Song"), Utf8("Artist - Song")},
        {"real latin-1 text that is not cp949 stays", Utf8("Café del Mar"), Utf8("Café del Mar")},
        {"a lone lead byte at the end stays", Utf8("Beyoncé"), Utf8("Beyoncé")},
        {"text beyond one byte per character stays", Utf8("이미 한글"), Utf8("이미 한글")},
        {"empty", QString(), QString()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(IcyText(test.text), test.expected);
    }
}

}  // namespace
}  // namespace kavro
