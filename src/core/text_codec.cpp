/*
 * DisplayText tries a stateless UTF-8 decode and, on any error, decodes the same bytes again from
 * CP949 through iconv, or as Latin-1 when iconv cannot open that converter.
 */
#include "core/text_codec.h"

#include <cerrno>
#include <memory>

#include <iconv.h>

#include <QStringDecoder>

namespace kavro {

namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

QString FromCp949(QByteArrayView bytes) {
    IconvHandle cd(iconv_open("UTF-16LE", "CP949"));
    // iconv_open signals failure with (iconv_t)-1, not null; release() keeps the closer from
    // calling iconv_close on it.
    if (cd.get() == reinterpret_cast<void*>(-1)) {
        cd.release();
        return QString::fromLatin1(bytes);
    }
    QString out;
    QByteArray buffer(bytes.size() * 2 + 2, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = static_cast<size_t>(bytes.size());
    while (in_left > 0) {
        char* dst = buffer.data();
        size_t dst_left = static_cast<size_t>(buffer.size());
        const size_t rc = iconv(static_cast<iconv_t>(cd.get()), &in, &in_left, &dst, &dst_left);
        const auto written = static_cast<qsizetype>(dst - buffer.data());
        // Output is kept before rc is checked, so text converted ahead of an error or a full
        // buffer is never lost.
        out.append(QStringView(reinterpret_cast<const char16_t*>(buffer.constData()), written / 2));
        if (rc != static_cast<size_t>(-1)) {
            break;
        }
        // E2BIG only means the buffer filled; the next pass reuses it from its start.
        if (errno == E2BIG) {
            continue;
        }
        // An invalid or truncated sequence: show one replacement and go on after it.
        out.append(QChar::ReplacementCharacter);
        ++in;
        --in_left;
        // Resets the converter's shift state after the skipped byte.
        iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace

QString DisplayText(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return FromCp949(bytes);
}

}  // namespace kavro
