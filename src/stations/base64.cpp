/*
 * Converts between bytes and text in the station list's own 64-character alphabet, six bits to a
 * character, with no padding. The decode table is built from that alphabet at compile time.
 */
#include "stations/base64.h"

#include <array>
#include <cstdint>

namespace kavro {

namespace {

constexpr int kNotInAlphabet = -1;

constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    table.fill(kNotInAlphabet);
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
    // A repeated byte overwrites its earlier table entry and leaves fewer than 64 entries set, so
    // this count proves the bytes are distinct.
    return found == 64;  // 64 distinct bytes
}
static_assert(AlphabetIsValid(), "the alphabet must hold 64 distinct bytes");

}  // namespace

QByteArray DecodeText(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t accumulator = 0;
    int pending = 0;
    for (char c : text) {
        const int value = kDecodeTable[static_cast<uint8_t>(c)];
        // Decoding stops at the first byte outside the alphabet and returns what was decoded so
        // far.
        if (value == kNotInAlphabet) {
            break;
        }
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out.append(static_cast<char>(accumulator >> pending));
            // Only the bits still pending, fewer than 8, are kept. Bits left over at the end are
            // dropped: two characters give 12 bits, which is one byte out and 4 bits lost.
            accumulator &= (1u << pending) - 1;
        }
    }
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
    // The last group is padded with zero bits. One input byte gives 8 bits: one full character,
    // then its 2 remaining bits shifted up by 4 into a second character.
    if (pending > 0) {
        out.append(kStationListAlphabet[(accumulator << (6 - pending)) & 63]);
    }
    return out;
}

}  // namespace kavro
