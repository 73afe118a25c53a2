/*
 * Turns decoded station list text into entries: it cuts lines, skips comment lines and splits each
 * other line at "|" into a name and an address.
 */
#include "stations/station_list.h"

#include "stations/base64.h"

namespace kavro {

namespace {

// The wording of the list's index error, which users and list makers know.
QString ListIndexError(qsizetype index) {
    return QStringLiteral("List index out of bounds (%1)").arg(index);
}

}  // namespace

QList<QByteArray> CutLines(QByteArrayView text) {
    // Anything after the first NUL byte is ignored.
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0) {
        text = text.first(nul);
    }
    QList<QByteArray> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        // Empty lines are kept: "a", LF, LF, "b" gives three lines, the middle one empty.
        lines.append(text.sliced(start, i - start).toByteArray());
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size()) {
        lines.append(text.sliced(start).toByteArray());
    }
    return lines;
}

QList<QByteArray> SplitFields(QByteArrayView delimiter, QByteArrayView text) {
    QList<QByteArray> fields;
    while (!text.isEmpty()) {
        // An empty delimiter never matches, so the whole text becomes one field.
        const qsizetype at = delimiter.isEmpty() ? -1 : text.indexOf(delimiter);
        if (at < 0) {
            fields.append(text.toByteArray());
            break;
        }
        fields.append(text.first(at).toByteArray());
        // A delimiter at the very end leaves an empty rest, and the loop stops there. So a|b|
        // gives two fields, while a||b gives three with an empty middle.
        text = text.sliced(at + delimiter.size());
    }
    return fields;
}

bool IsCommentLine(QByteArrayView line) {
    return line.startsWith('#');
}

ParsedStationList ParseStationList(QByteArrayView text) {
    ParsedStationList parsed;
    for (const QByteArray& line : CutLines(text)) {
        if (IsCommentLine(line)) {
            continue;
        }
        const QList<QByteArray> fields = SplitFields("|", line);
        // An empty line splits into no fields, so a blank line also stops parsing with this error.
        // Fields after the second are ignored.
        if (fields.size() < 2) {
            parsed.error = ListIndexError(1);
            break;
        }
        parsed.entries.append({fields[0], fields[1]});
    }
    return parsed;
}

QByteArray DecodeStationListBody(QByteArrayView body) {
    // A body of three bytes or fewer decodes to nothing. That parses to no entries and no error.
    if (body.size() <= kIgnoredLeadingChars) {
        return {};
    }
    return DecodeText(body.sliced(kIgnoredLeadingChars));
}

}  // namespace kavro
