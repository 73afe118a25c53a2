/*
 * Encodes and decodes the station list's six-bit text. Both directions use kStationListAlphabet: a
 * 256-entry table, built at compile time, gives each byte its value or kNotInAlphabet. A
 * static_assert stops the build when the alphabet is not 64 distinct bytes. DecodeText takes whole
 * four-character groups through a fast path, then finishes bit by bit in an accumulator;
 * EncodeText runs the same accumulator the other way.
 */
#include "core/base64.h"

#include <array>
#include <cstdint>

namespace kavro {

namespace {

constexpr int kNotInAlphabet = -1;

constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    table.fill(kNotInAlphabet);
    // The cast to uint8_t makes bytes above 0x7F index entries 128 to 255 instead of going
    // negative.
    for (qsizetype i = 0; i < kStationListAlphabet.size(); ++i) {
        table[static_cast<uint8_t>(kStationListAlphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}

constexpr std::array<int8_t, 256> kDecodeTable = MakeDecodeTable();

constexpr bool AlphabetIsValid() {
    if (kStationListAlphabet.size() != 64) {
        return false;
    }
    int found = 0;
    for (int8_t value : kDecodeTable) {
        found += value != kNotInAlphabet;
    }
    // A repeated character overwrites one entry, so the count falls below 64 and the assert fails.
    return found == 64;  // 64 distinct bytes
}
static_assert(AlphabetIsValid(), "the alphabet must hold 64 distinct bytes");

}  // namespace

QByteArray DecodeText(QByteArrayView text) {
    // Three bytes per whole group, plus at most two from a trailing group of three characters; the
    // unused end is truncated below.
    QByteArray out(text.size() / 4 * 3 + 2, Qt::Uninitialized);
    const auto* src = reinterpret_cast<const uint8_t*>(text.data());
    auto* const begin = reinterpret_cast<uint8_t*>(out.data());
    uint8_t* dst = begin;
    const qsizetype size = text.size();
    qsizetype i = 0;
    // Whole groups of four characters give three bytes and leave no pending bits;
    // one test per group keeps this loop at memory speed.
    for (; i + 4 <= size; i += 4) {
        const int a = kDecodeTable[src[i]];
        const int b = kDecodeTable[src[i + 1]];
        const int c = kDecodeTable[src[i + 2]];
        const int d = kDecodeTable[src[i + 3]];
        // kNotInAlphabet is -1, so the OR is negative exactly when any of the four is outside;
        // that group is then redone below so the valid characters before the bad one still count.
        if ((a | b | c | d) < 0) {
            break;
        }
        // Values 1, 2, 3, 4 give 0x420C4, written as 0x04, 0x20, 0xC4.
        const auto bits = static_cast<uint32_t>(a << 18 | b << 12 | c << 6 | d);
        dst[0] = static_cast<uint8_t>(bits >> 16);
        dst[1] = static_cast<uint8_t>(bits >> 8);
        dst[2] = static_cast<uint8_t>(bits);
        dst += 3;
    }
    // The last partial group, or the group in which a character outside the
    // alphabet ends the decoding.
    uint32_t accumulator = 0;
    int pending = 0;
    for (; i < size; ++i) {
        const int value = kDecodeTable[src[i]];
        if (value == kNotInAlphabet) {
            break;
        }
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        pending += 6;
        // Two characters give 12 bits: one byte out, four bits left and dropped; three give two
        // bytes and drop two.
        if (pending >= 8) {
            pending -= 8;
            *dst++ = static_cast<uint8_t>(accumulator >> pending);
            accumulator &= (1u << pending) - 1;
        }
    }
    out.truncate(dst - begin);
    return out;
}

QByteArray EncodeText(QByteArrayView bytes) {
    QByteArray out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    uint32_t accumulator = 0;
    int pending = 0;
    for (char c : bytes) {
        accumulator = (accumulator << 8) | static_cast<uint8_t>(c);
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            out.append(kStationListAlphabet[(accumulator >> pending) & 63]);
        }
        accumulator &= (1u << pending) - 1;
    }
    // One input byte leaves two bits, sent as the high bits of a second character, so one byte
    // becomes two characters and three become four.
    if (pending > 0) {
        out.append(kStationListAlphabet[(accumulator << (6 - pending)) & 63]);
    }
    return out;
}

}  // namespace kavro
