// A downloaded body, however malformed, on its whole way to the picker's items:
// telling its form, dropping the three characters, decoding, cutting, splitting,
// and the display text.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "core/station_list.h"
#include "core/text_codec.h"

namespace {

void Check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";

void ParseAndShow(QByteArrayView text) {
    const kavro::ParsedStationList parsed = kavro::ParseStationList(text);
    Check(parsed.entries.size() <= kavro::CutLines(text).size());
    Check(parsed.error.isEmpty() || parsed.error == QLatin1String("List index out of bounds (1)"));
    for (const kavro::StationEntry& entry : parsed.entries) {
        Check(!entry.name.contains('\n') && !entry.name.contains('|') && !entry.url.contains('|'));
        // A NUL marks a damaged line, which gives no station.
        Check(!entry.name.contains('\0') && !entry.url.contains('\0'));
        // Bytes that are no text in either encoding still show as something; only
        // a byte-order mark alone is read as the empty text it marks.
        Check(entry.name.isEmpty() || entry.name == kByteOrderMark ||
              !kavro::DisplayText(entry.name).isEmpty());
        Check(entry.url.isEmpty() || entry.url == kByteOrderMark ||
              !kavro::DisplayText(entry.url).isEmpty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView body(data, static_cast<qsizetype>(size));
    // The way the program reads a body, and the text parser on raw bytes, which
    // random mutations reach far more easily than through the encoding.
    ParseAndShow(kavro::DecodeStationListBody(body));
    ParseAndShow(body);
    // The form is told from the body itself, and either form parses like the above.
    const kavro::ParsedStationList parsed = kavro::ParseStationListBody(body);
    const bool plain = kavro::RecogniseStationListForm(body) == kavro::StationListForm::Plain;
    Check(plain ||
          parsed.entries == kavro::ParseStationList(kavro::DecodeStationListBody(body)).entries);
    static_cast<void>(kavro::LooksLikeWebPage(body));
    return 0;
}
