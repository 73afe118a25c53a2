// The station list as text: lines, fields and entries. Bytes stay bytes here;
// DisplayText turns them into text where they are shown.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace kavro {

struct StationEntry {
    QByteArray name;
    QByteArray url;

    friend bool operator==(const StationEntry&, const StationEntry&) = default;
};

// The body as the server sends it: three ignored characters, then the encoded list.
inline constexpr qsizetype kIgnoredLeadingChars = 3;

// Cuts at CR LF, lone LF and lone CR (LF CR is two line ends). A final line end adds
// no empty line, and a byte 0 ends the text.
QList<QByteArray> CutLines(QByteArrayView text);

// Splits at each delimiter; an empty text gives no field and a trailing delimiter
// adds no empty field.
QList<QByteArray> SplitFields(QByteArrayView delimiter, QByteArrayView text);

// A comment line starts with "#" in its very first byte.
bool IsCommentLine(QByteArrayView line);

struct ParsedStationList {
    QList<StationEntry> entries;  // every entry before the first bad line
    QString error;                // the index error of the first bad line, or empty
};

// Parses decoded list text. Parsing stops at the first entry line with fewer than
// two fields, which gives the list's index error "List index out of bounds (1)".
ParsedStationList ParseStationList(QByteArrayView text);

// From the body as downloaded to the decoded list text.
QByteArray DecodeStationListBody(QByteArrayView body);

}  // namespace kavro
