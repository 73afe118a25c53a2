// Station names and titles as GStreamer hands them over from a stream's
// metadata.
#pragma once

#include <QString>

namespace kavro {

// GStreamer reads metadata bytes that are not UTF-8 as Windows-1252 (or
// Latin-1). Korean stations send CP949: when the text maps back to bytes that
// are valid CP949 and not plain ASCII, the CP949 reading is returned; otherwise
// the text unchanged.
QString IcyText(const QString& text);

}  // namespace kavro
