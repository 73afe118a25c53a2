// The HTTP client's reading of an answer, however malformed: status line, header
// fields, Content-Length, chunked framing, and the limits on lines and bodies. The
// first input byte decides where the rest is cut into the pieces that arrive.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "net/http_client.h"

namespace {

void Check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArrayView answer(data + 1, static_cast<qsizetype>(size - 1));

    kavro::HttpSettings limits;
    // Small limits, so that the fuzzer reaches them with short inputs.
    limits.max_header_line = 64;
    limits.max_body = 256;
    kavro::HttpAnswerParser whole(limits, QStringLiteral("fuzz"));
    kavro::HttpAnswerParser pieces(limits, QStringLiteral("fuzz"));
    whole.Feed(answer);
    for (qsizetype at = 0; at < answer.size() && !pieces.Finished(); at += piece) {
        pieces.Feed(answer.sliced(at, std::min(piece, answer.size() - at)));
    }
    whole.EndOfInput();
    pieces.EndOfInput();

    for (const kavro::HttpAnswerParser* parser : {&whole, &pieces}) {
        Check(parser->Finished());
        Check(parser->Body().size() <= limits.max_body);
        Check(parser->Body().size() <= answer.size());
        if (parser->Failure().isEmpty()) {
            Check(parser->IsSuccess());
        }
        Check(!parser->TooLarge() || !parser->Failure().isEmpty());
    }
    // How the bytes arrive changes nothing of what is read.
    Check(whole.Failure() == pieces.Failure());
    // A failed answer may end with more or less of its body, depending on the cut.
    Check(!whole.Failure().isEmpty() || whole.Body() == pieces.Body());
    Check(whole.Status() == pieces.Status());
    Check(whole.MediaType() == pieces.MediaType());
    return 0;
}
