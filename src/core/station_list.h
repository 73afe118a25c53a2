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
// no empty line; a byte 0 stays in its line.
QList<QByteArray> CutLines(QByteArrayView text);

// Splits at each delimiter; an empty text gives no field and a trailing delimiter
// adds no empty field.
QList<QByteArray> SplitFields(QByteArrayView delimiter, QByteArrayView text);

// A comment line starts with "#" in its very first byte.
bool IsCommentLine(QByteArrayView line);

// An empty line, or one of spaces and tabs only: it holds no station and is skipped.
bool IsBlankLine(QByteArrayView line);

struct ParsedStationList {
    QList<StationEntry> entries;  // every good entry line, in list order
    QString error;                // the index error, once, when a line lacked its address
};

// Parses list text. Blank lines and comments are skipped; an entry line with fewer
// than two fields, or one holding a byte 0, is skipped too and gives the list's
// index error "List index out of bounds (1)" (translated), reported once whatever
// the number of such lines.
ParsedStationList ParseStationList(QByteArrayView text);

// From the body as downloaded to the decoded list text.
QByteArray DecodeStationListBody(QByteArrayView body);

// The two forms a list comes in. The encoded form is three ignored characters and
// one unbroken run of the alphabet, so it never holds a "|" or a line end; plain
// text is one "name|address" per line with "#" comments.
enum class StationListForm { Encoded, Plain };

// Plain when, past a UTF-8 byte-order mark and without the whitespace at its end,
// the body starts with "#" or holds a "|" or a line end; encoded otherwise.
StationListForm RecogniseStationListForm(QByteArrayView body);

// A web page (a captive portal's, a moved site's): the first byte that is not
// blank, after a UTF-8 byte-order mark, is "<". No station list starts that way.
bool LooksLikeWebPage(QByteArrayView body);

// Any body, in either form, to its entries.
ParsedStationList ParseStationListBody(QByteArrayView body);

}  // namespace kavro
