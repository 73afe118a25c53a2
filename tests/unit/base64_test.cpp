/*
 * Tests the station-list variant of base64, which swaps the standard alphabet for its own table
 * kStationListAlphabet. Expected text is built through C and Chars, which map 6-bit values to that
 * alphabet, so no case depends on the particular characters. Decoding is checked to stop at the
 * first byte outside the alphabet and to turn a trailing 2 or 3 characters into 1 or 2 bytes.
 * Encoding is checked to fill the last group with zero bits, to add no padding character, and to
 * round-trip random input of every length up to 300.
 */
#include "core/base64.h"

#include <random>
#include <set>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// The character whose value is v.
char C(int v) {
    // Indexes the alphabet directly, so v must lie in 0..63; Chars relies on this for every value
    // it is given.
    return kStationListAlphabet[v];
}

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(static_cast<char>(v));
    }
    return out;
}

QByteArray Chars(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(C(v));
    }
    return out;
}

TEST(Alphabet, HoldsSixtyFourDistinctBytesOutOfStandardOrder) {
    const std::set<char> distinct(kStationListAlphabet.begin(), kStationListAlphabet.end());
    EXPECT_EQ(distinct.size(), 64u);
    // Guards against a table that merely repeats the standard order, which would make the variant
    // ordinary base64.
    EXPECT_NE(kStationListAlphabet,
              QByteArrayView("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"));
    for (char separator : {'|', '#', '\r', '\n', ' ', '=', '\0'}) {
        EXPECT_EQ(distinct.count(separator), 0u) << int(separator);
    }
}

struct DecodeCase {
    const char* name;
    QByteArray input;
    QByteArray expected;
};

TEST(DecodeText, Cases) {
    // Values chosen so that every shift and mask matters. Traced: (37<<2)|(54>>4) is 151,
    // ((54&15)<<4)|(9>>2) is 98, ((9&3)<<6)|63 is 127.
    const int a = 37, b = 54, c = 9, d = 63;
    const QByteArray four = Chars({a, b, c, d});
    const QByteArray three_bytes =
        Bytes({(a << 2) | (b >> 4), ((b & 15) << 4) | (c >> 2), ((c & 3) << 6) | d});
    const DecodeCase cases[] = {
        {"empty", "", ""},
        {"one character gives nothing", Chars({a}), ""},
        {"first character outside the alphabet", QByteArray("=") + four, ""},
        {"two characters give one byte", Chars({a, b}), Bytes({(a << 2) | (b >> 4)})},
        {"three characters give two bytes", Chars({a, b, c}), three_bytes.first(2)},
        {"four characters give three bytes", four, three_bytes},
        {"a line break ends the text", four + "\r\n" + four, three_bytes},
        {"a space ends the text", four + " " + four, three_bytes},
        {"padding is harmless", four + "==", three_bytes},
        {"value zero gives zero bytes", Chars({0, 0, 0, 0}), QByteArray(3, '\0')},
        {"all ones", Chars({63, 63, 63, 63}), QByteArray(3, '\xff')},
        {"eight characters are two groups", four + Chars({1, 2, 3, 4}),
         three_bytes + Bytes({1 << 2, 2 << 4, (3 << 6) | 4})},
        {"a high byte ends the text", four + "\xc0" + four, three_bytes},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Compared as hex, so a failure prints readable bytes instead of raw ones.
        EXPECT_EQ(DecodeText(test.input).toHex(), test.expected.toHex());
    }
}

TEST(DecodeText, EightCharactersDecodeAsTheirHalvesJoined) {
    const QByteArray text = Chars({5, 60, 33, 2, 17, 0, 63, 48});
    // Holds only because four characters are a whole group of 24 bits, leaving no bits carried
    // across the split.
    EXPECT_EQ(DecodeText(text), DecodeText(text.first(4)) + DecodeText(text.sliced(4)));
}

TEST(EncodeText, PadsTheLastGroupWithZeroBitsAndNoPaddingCharacter) {
    EXPECT_EQ(EncodeText(""), "");
    // One 0xff byte is eight set bits: 111111, then 11 filled with zeros to 110000, which is value
    // 48.
    EXPECT_EQ(EncodeText(QByteArray(1, '\xff')), Chars({63, 48}));
    // Sixteen set bits give 111111, 111111, then 1111 filled to 111100, which is value 60.
    EXPECT_EQ(EncodeText(QByteArray(2, '\xff')), Chars({63, 63, 60}));
    EXPECT_EQ(EncodeText(QByteArray(3, '\xff')), Chars({63, 63, 63, 63}));
}

TEST(EncodeText, RoundTripsRandomBytesOfEveryLength) {
    // A fixed seed makes every run use the same bytes, so a failure can be repeated.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int length = 0; length <= 300; ++length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char& c : bytes) {
            c = static_cast<char>(byte(random));
        }
        const QByteArray encoded = EncodeText(bytes);
        // The length is ceil(8n/6) with no padding: n=1 gives 2, n=2 gives 3, n=3 gives 4.
        ASSERT_EQ(encoded.size(), (length * 8 + 5) / 6) << length;
        ASSERT_EQ(DecodeText(encoded), bytes) << "length " << length;
    }
}

}  // namespace
}  // namespace kavro
