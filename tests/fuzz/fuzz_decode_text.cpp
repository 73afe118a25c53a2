// DecodeText on any bytes: it must never fail, and it must agree with its inverse.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "core/base64.h"

namespace {

void Check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(data, static_cast<qsizetype>(size));

    // As encoded text: the output is exactly the whole bytes of the alphabet run
    // that starts the input, and encoding it gives that run back, up to the last
    // character's dropped bits.
    qsizetype run = 0;
    while (run < input.size() && kavro::kStationListAlphabet.contains(input[run])) {
        ++run;
    }
    const QByteArray decoded = kavro::DecodeText(input);
    Check(decoded.size() == run * 6 / 8);
    const QByteArray reencoded = kavro::EncodeText(decoded);
    Check(reencoded.size() <= run);
    const qsizetype whole = decoded.size() * 8 / 6;  // characters all of whose bits survive
    Check(reencoded.first(whole) == input.first(whole));

    // As plain bytes: the round trip gives them back.
    Check(kavro::DecodeText(kavro::EncodeText(input)) == input);
    return 0;
}
