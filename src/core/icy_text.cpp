/*
 * Recovers CP949 text that GStreamer has decoded as Windows-1252 or Latin-1. SingleByteSource maps
 * each character back to the byte it came from, and gives up when a character has no such byte.
 * IcyText then tries CP949 on those bytes through iconv. It keeps the original text when the bytes
 * are plain ASCII, when the mapping fails, or when the bytes are not valid CP949.
 */
#include "core/icy_text.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include <iconv.h>

#include <QByteArray>

namespace kavro {

namespace {

// Windows-1252 at 0x80..0x9F; zero where the code page leaves a byte undefined.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The bytes GStreamer read, if every character came from one byte.
std::optional<QByteArray> SingleByteSource(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // Code units up to 0xFF are Latin-1 bytes; this also covers 0x80–0x9F where Windows-1252
        // leaves a byte undefined and it arrives unchanged.
        if (unit <= 0xFF) {
            bytes.append(static_cast<char>(unit));
            continue;
        }
        const auto* found = std::find(kCp1252High.begin(), kCp1252High.end(), unit);
        if (found == kCp1252High.end()) {
            return std::nullopt;
        }
        // The table index gives the byte: U+20AC at index 0 becomes 0x80, and U+2018 at index 17
        // becomes 0x91.
        bytes.append(static_cast<char>(0x80 + (found - kCp1252High.begin())));
    }
    return bytes;
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// The CP949 reading of the bytes, or nothing when they are not valid CP949.
std::optional<QString> StrictCp949(const QByteArray& bytes) {
    iconv_t raw = iconv_open("UTF-8", "CP949");
    if (raw == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::unique_ptr<void, IconvCloser> cd(raw);
    QByteArray out(bytes.size() * 3 + 4, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t in_left = static_cast<size_t>(bytes.size());
    char* dst = out.data();
    size_t dst_left = static_cast<size_t>(out.size());
    // iconv returns -1 on an invalid or cut-off sequence; requiring in_left to reach zero rejects
    // any text that was not converted whole.
    if (iconv(raw, &in, &in_left, &dst, &dst_left) == static_cast<size_t>(-1) || in_left != 0) {
        return std::nullopt;
    }
    out.truncate(dst - out.constData());
    return QString::fromUtf8(out);
}

}  // namespace

QString IcyText(const QString& text) {
    const std::optional<QByteArray> bytes = SingleByteSource(text);
    if (!bytes) {
        return text;
    }
    // Text whose bytes are all ASCII reads the same either way, so it is returned untouched.
    const bool ascii = std::all_of(bytes->begin(), bytes->end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        return text;
    }
    return StrictCp949(*bytes).value_or(text);
}

}  // namespace kavro
