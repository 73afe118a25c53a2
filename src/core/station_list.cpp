#include "core/station_list.h"

#include <algorithm>

#include <QCoreApplication>

#include "core/base64.h"

namespace kavro {

namespace {

// The wording of the list's index error, which users and list makers know.
QString ListIndexError(qsizetype index) {
    return QCoreApplication::translate("StationList", "List index out of bounds (%1)").arg(index);
}

constexpr QByteArrayView kUtf8ByteOrderMark = "\xEF\xBB\xBF";

QByteArrayView WithoutByteOrderMark(QByteArrayView text) {
    return text.startsWith(kUtf8ByteOrderMark) ? text.sliced(kUtf8ByteOrderMark.size()) : text;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

namespace {

// Calls visit with each line of text, without its line end. A NUL is an
// ordinary byte here: the line that holds it is judged by the parser.
template <typename Visit>
void ForEachLine(QByteArrayView text, Visit&& visit) {
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        visit(text.sliced(start, i - start));
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size()) {
        visit(text.sliced(start));
    }
}

}  // namespace

QList<QByteArray> CutLines(QByteArrayView text) {
    QList<QByteArray> lines;
    ForEachLine(text, [&lines](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

QList<QByteArray> SplitFields(QByteArrayView delimiter, QByteArrayView text) {
    QList<QByteArray> fields;
    while (!text.isEmpty()) {
        const qsizetype at = delimiter.isEmpty() ? -1 : text.indexOf(delimiter);
        if (at < 0) {
            fields.append(text.toByteArray());
            break;
        }
        fields.append(text.first(at).toByteArray());
        text = text.sliced(at + delimiter.size());
    }
    return fields;
}

bool IsCommentLine(QByteArrayView line) {
    return line.startsWith('#');
}

bool IsBlankLine(QByteArrayView line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

ParsedStationList ParseStationList(QByteArrayView text) {
    ParsedStationList parsed;
    // Line by line, so a long list is never held as a copy of each of its lines.
    ForEachLine(text, [&parsed](QByteArrayView line) {
        if (IsCommentLine(line) || IsBlankLine(line)) {
            return;
        }
        const QList<QByteArray> fields = SplitFields("|", line);
        // A NUL has no place in a list's text: the line is damaged, and a list
        // that silently ended at it would hide the stations after it.
        if (fields.size() < 2 || line.contains('\0')) {
            // The address is field 1; the lines around this one still count.
            parsed.error = ListIndexError(1);
            return;
        }
        parsed.entries.append({fields[0], fields[1]});
    });
    return parsed;
}

QByteArray DecodeStationListBody(QByteArrayView body) {
    if (body.size() <= kIgnoredLeadingChars) {
        return {};
    }
    return DecodeText(body.sliced(kIgnoredLeadingChars));
}

StationListForm RecogniseStationListForm(QByteArrayView body) {
    QByteArrayView text = WithoutByteOrderMark(body);
    while (!text.isEmpty() && IsSpace(text.back())) {
        text.chop(1);
    }
    const bool plain =
        text.startsWith('#') || text.contains('|') || text.contains('\n') || text.contains('\r');
    return plain ? StationListForm::Plain : StationListForm::Encoded;
}

bool LooksLikeWebPage(QByteArrayView body) {
    for (const char c : WithoutByteOrderMark(body)) {
        if (!IsSpace(c)) {
            return c == '<';
        }
    }
    return false;
}

ParsedStationList ParseStationListBody(QByteArrayView body) {
    if (RecogniseStationListForm(body) == StationListForm::Plain) {
        return ParseStationList(WithoutByteOrderMark(body));
    }
    return ParseStationList(DecodeStationListBody(body));
}

}  // namespace kavro
