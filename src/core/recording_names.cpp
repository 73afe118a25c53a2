/*
 * Builds file names for recordings and decides a recorded stream's container and file extension.
 * SafePart does the core work: it turns text into code points fit for a file name (reserved and
 * control characters become '_', outer spaces and dots are dropped, device names gain a leading
 * '_') and then cuts them to a UTF-8 byte budget. RecordingFileName gives the title whatever
 * kMaxFileNameBytes leaves after the time stamp and the suffixes. SniffContainer trusts frames
 * found in the bytes over the Content-Type, and RecordingExtension derives the extension from the
 * container, the bytes or the type's subtype.
 */
#include "core/recording_names.h"

#include <algorithm>
#include <array>
#include <vector>

#include <QStringView>

namespace kavro {

namespace {

bool Forbidden(char32_t c) {
    static constexpr QStringView kReserved = u"/\\:*?\"<>|";
    // Rejects the C0 controls, DEL and the C1 range; only ASCII characters are checked against the
    // reserved list.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c < 0x80 && kReserved.contains(QChar(c)));
}

int Utf8Length(char32_t c) {
    // The code point's UTF-8 size: 'é' (U+00E9) takes 2 bytes, '€' (U+20AC) 3, and anything above
    // U+FFFF 4.
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

bool Trimmed(char32_t c) {
    return c == U' ' || c == U'.';
}

// Windows takes these as devices, with any extension and in any case.
bool ReservedOnWindows(const std::vector<char32_t>& name) {
    // The base is the text before the first dot, trimmed and upper-cased, so "nul.txt", "Con " and
    // "com1.mp3" all match.
    QString base;
    for (const char32_t c : name) {
        if (c == U'.') {
            break;
        }
        base.append(QString::fromUcs4(&c, 1));
    }
    base = base.trimmed().toUpper();
    static const std::array kDevices{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                     QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                     QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    for (const QString& device : kDevices) {
        if (base == device) {
            return true;
        }
    }
    // COM and LPT count only with a single digit 1–9 or a superscript ¹, ² or ³ after them, so
    // "COM0" and "COM10" pass.
    if (base.size() == 4 &&
        (base.startsWith(QStringLiteral("COM")) || base.startsWith(QStringLiteral("LPT")))) {
        const QChar digit = base.at(3);
        return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
               digit == u'\u00B3';
    }
    return false;
}

// The characters of text made safe, cut to max_bytes; may come out empty.
std::vector<char32_t> SafePart(const QString& text, int max_bytes) {
    std::vector<char32_t> chars;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A valid surrogate pair becomes one code point, so the byte count below sees a 4-byte
        // character rather than two halves.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = U'_';  // half a pair has no UTF-8 form
        }
        chars.push_back(Forbidden(c) ? U'_' : c);
    }
    // Runs twice: before the device check, and again after the cut, which can leave a space or dot
    // at the end.
    auto trim = [&chars] {
        while (!chars.empty() && Trimmed(chars.back())) {
            chars.pop_back();
        }
        std::size_t lead = 0;
        while (lead < chars.size() && Trimmed(chars[lead])) {
            ++lead;
        }
        chars.erase(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(lead));
    };
    trim();
    if (!chars.empty() && ReservedOnWindows(chars)) {
        // "CON" becomes "_CON". The added byte counts against the budget like any other.
        chars.insert(chars.begin(), U'_');
    }
    int bytes = 0;
    std::size_t keep = 0;
    // The cut falls at a whole code point. With a budget of 5, "aé€" keeps "aé" (1 + 2 = 3 bytes),
    // since '€' would bring it to 6.
    while (keep < chars.size() && bytes + Utf8Length(chars[keep]) <= max_bytes) {
        bytes += Utf8Length(chars[keep]);
        ++keep;
    }
    chars.resize(keep);
    trim();
    return chars;
}

QString FromChars(const std::vector<char32_t>& chars) {
    return QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size()));
}

QByteArray MediaType(QByteArrayView content_type) {
    QByteArray type = content_type.toByteArray().trimmed().toLower();
    const qsizetype semicolon = type.indexOf(';');
    return semicolon >= 0 ? type.left(semicolon).trimmed() : type;
}

// Only these common audio types are recognised; any other type, parameters ignored, is Unknown.
AudioContainer ContainerOfType(QByteArrayView content_type) {
    const QByteArray type = MediaType(content_type);
    if (type == "audio/mpeg" || type == "audio/mp3" || type == "audio/mpeg3" ||
        type == "audio/x-mpeg" || type == "audio/x-mp3") {
        return AudioContainer::Mp3;
    }
    if (type == "audio/aac" || type == "audio/aacp" || type == "audio/x-aac") {
        return AudioContainer::Adts;
    }
    if (type == "application/ogg" || type == "audio/ogg" || type == "audio/opus" ||
        type == "audio/vorbis" || type == "audio/x-vorbis+ogg" || type == "audio/x-opus+ogg") {
        return AudioContainer::Ogg;
    }
    return AudioContainer::Unknown;
}

// Runs a fresh scanner over the bytes and returns the position of the first frame it finds for
// that container, or -1 when it finds none.
qint64 FirstFrame(AudioContainer container, QByteArrayView bytes) {
    FrameBoundaryScanner scanner(container);
    std::vector<FrameBoundary> found;
    scanner.Feed(bytes, found);
    return found.empty() ? -1 : found.front().position;
}

}  // namespace

QString SafeFileName(const QString& text, int max_bytes) {
    const QString safe = FromChars(SafePart(text, max_bytes));
    // Never returns an empty name: text with nothing left after cleaning, such as "..." or "",
    // becomes "_".
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

QString RecordingFileName(const QDateTime& start, const QString& title, const QString& extension,
                          int copy, bool partial) {
    const QString stamp = start.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    // The same in every language: a name, not a message.
    const QString tail = (partial ? QStringLiteral(" (partial)") : QString()) +
                         (copy > 1 ? QStringLiteral(" (%1)").arg(copy) : QString()) +
                         QLatin1Char('.') + extension;
    // The title's budget is what remains after the stamp (19 bytes), the tail and one separating
    // space. For example, " (partial) (2).mp3" takes 18 bytes. A copy of 1 adds no number.
    const int room = kMaxFileNameBytes - static_cast<int>(stamp.toUtf8().size()) -
                     static_cast<int>(tail.toUtf8().size()) - 1;
    const QString safe_title = FromChars(SafePart(title, room));
    // With no usable title the space is left out as well, so the name is just the stamp followed
    // by the tail.
    return safe_title.isEmpty() ? stamp + tail : stamp + QLatin1Char(' ') + safe_title + tail;
}

// Evidence is weighed in this order: the Ogg capture pattern at the very start, then whichever of
// an MP3 or ADTS frame comes first (MP3 on a tie), then an Ogg page later on, and only last the
// Content-Type. A stream labelled audio/aac that carries MP3 frames is therefore recorded as MP3.
AudioContainer SniffContainer(QByteArrayView content_type, QByteArrayView stream_start) {
    if (stream_start.startsWith("OggS")) {
        return AudioContainer::Ogg;
    }
    const qint64 mp3 = FirstFrame(AudioContainer::Mp3, stream_start);
    const qint64 adts = FirstFrame(AudioContainer::Adts, stream_start);
    if (mp3 >= 0 && (adts < 0 || mp3 <= adts)) {
        return AudioContainer::Mp3;
    }
    if (adts >= 0) {
        return AudioContainer::Adts;
    }
    if (FirstFrame(AudioContainer::Ogg, stream_start) >= 0) {
        return AudioContainer::Ogg;
    }
    return ContainerOfType(content_type);
}

QString RecordingExtension(AudioContainer container, QByteArrayView content_type,
                           QByteArrayView stream_start) {
    switch (container) {
        case AudioContainer::Mp3:
            return QStringLiteral("mp3");
        case AudioContainer::Adts:
            return QStringLiteral("aac");
        case AudioContainer::Ogg: {
            // The identification header is the first packet of the first page.
            const qsizetype body =
                stream_start.size() > 27 ? 27 + static_cast<quint8>(stream_start[26]) : 0;
            // Requiring body to be within the size keeps the slice in range for a truncated first
            // page.
            const bool opus = stream_start.startsWith("OggS") && body > 0 &&
                              body <= stream_start.size() &&
                              stream_start.sliced(body).startsWith("OpusHead");
            return opus ? QStringLiteral("opus") : QStringLiteral("ogg");
        }
        case AudioContainer::Unknown:
            break;
    }
    if (stream_start.startsWith("fLaC")) {
        return QStringLiteral("flac");
    }
    // audio/x-flac, audio/wav, audio/webm: the subtype, when it is a plain word.
    QByteArray subtype = MediaType(content_type);
    // When there is no '/', indexOf gives -1 and the whole type is kept, but the "audio/" test
    // below then yields "bin". "audio/x-flac" gives "flac", while "audio/x-mpegurl" (7 characters)
    // gives "bin".
    subtype = subtype.mid(subtype.indexOf('/') + 1);
    if (subtype.startsWith("x-")) {
        subtype = subtype.mid(2);
    }
    const bool plain = subtype.size() >= 2 && subtype.size() <= 5 &&
                       std::all_of(subtype.begin(), subtype.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
                       });
    return plain && MediaType(content_type).startsWith("audio/") ? QString::fromLatin1(subtype)
                                                                 : QStringLiteral("bin");
}

}  // namespace kavro
