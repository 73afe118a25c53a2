/*
 * Builds an ID3v2.4 tag by appending text frames to one buffer. Each frame gets a four-byte
 * synchsafe size, then the tag header and its own synchsafe size go in front. A frame whose
 * printable text is empty is skipped, so the tag is empty when all four are.
 */
#include "core/id3_tag.h"

#include "core/now_playing.h"

namespace kavro {

namespace {

// Sizes in the tag are "synchsafe": seven bits to a byte.
void AppendSynchsafe(QByteArray& out, quint32 value) {
    // Four seven-bit groups, high first: 200 becomes 0x00, 0x00, 0x01, 0x48.
    for (int shift = 21; shift >= 0; shift -= 7) {
        out.append(static_cast<char>((value >> shift) & 0x7F));
    }
}

QString Printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control) {
            out.append(c);
        }
    }
    return out.trimmed();
}

void AppendTextFrame(QByteArray& out, const char* id, const QString& text) {
    const QString printable = Printable(text);
    if (printable.isEmpty()) {
        return;
    }
    const QByteArray body = '\x03' + printable.toUtf8();  // 3: UTF-8
    out.append(id, 4);
    AppendSynchsafe(out, static_cast<quint32>(body.size()));
    out.append(2, '\0');  // no frame flags
    out.append(body);
}

}  // namespace

QByteArray Id3v2Tag(const QString& station, const QString& stream_title) {
    const IcyTitleParts parts = SplitIcyTitle(Printable(stream_title));
    QByteArray frames;
    AppendTextFrame(frames, "TIT2", parts.title);
    AppendTextFrame(frames, "TPE1", parts.artist);
    AppendTextFrame(frames, "TALB", station);
    AppendTextFrame(frames, "TRSN", station);
    if (frames.isEmpty()) {
        return {};
    }
    // "ID3", then major version 4, revision 0 and a zero flags byte, followed by the size of the
    // frames alone.
    QByteArray tag("ID3\x04\x00\x00", 6);  // version 2.4.0, no flags
    AppendSynchsafe(tag, static_cast<quint32>(frames.size()));
    return tag + frames;
}

}  // namespace kavro
