// The station list's transfer encoding: six bits per character, most significant
// first, written with an alphabet of the program's own (not the standard Base64 one).
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace kavro {

// The 64 characters in value order; a character's value is its position.
// Lists published for the program must be written with exactly this alphabet.
inline constexpr QByteArrayView kStationListAlphabet =
    "5bE1RWaQpT32AXrcmMk/Zx06zqO7IlfsKPvGtiHB4dUJwSyV9ujDeLgoChFNn8Y+";

// Decodes until the first byte outside the alphabet; leftover bits are dropped.
// Never fails: text that is not encoded yields a short or empty result.
QByteArray DecodeText(QByteArrayView text);

// The inverse of DecodeText: the last partial group is padded with zero bits and
// no padding character is written.
QByteArray EncodeText(QByteArrayView bytes);

}  // namespace kavro
