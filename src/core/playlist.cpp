/*
 * Reads a fetched body to decide which playlist kind it is, then pulls stream addresses out of it.
 * DetectPlaylist looks at the first kSniffSize bytes after a byte-order mark and white space. It
 * tests markers in order ([playlist], #EXTM3U, an XML root element) and only then falls back on
 * the Content-Type and on a bare list of addresses. PlaylistEntries hands the body to one reader
 * per kind. Each reader passes every listed address through Entry, which resolves it against the
 * base and drops any that IsAllowedStreamAddress refuses, so callers get only normalised,
 * non-local stream addresses.
 */
#include "core/playlist.h"

#include <algorithm>
#include <map>

#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>

#include "core/stream_address.h"

namespace kavro {

namespace {

// Enough of a playlist's start to tell what it is.
constexpr qsizetype kSniffSize = 4096;

// The media type alone, lower-cased, without parameters or outer white space: " Audio/X-MpegURL;
// charset=utf-8" gives "audio/x-mpegurl".
QByteArray MediaType(QByteArrayView content_type) {
    QByteArray type = content_type.toByteArray();
    const qsizetype semicolon = type.indexOf(';');
    if (semicolon >= 0) {
        type.truncate(semicolon);
    }
    return type.trimmed().toLower();
}

// Removes one UTF-8 byte-order mark, and only when it comes first; any white space after it is
// skipped as well.
QByteArrayView SkipBomAndSpace(QByteArrayView body) {
    if (body.startsWith("\xEF\xBB\xBF")) {
        body = body.sliced(3);
    }
    while (!body.isEmpty() && QChar::isSpace(static_cast<unsigned char>(body.front()))) {
        body = body.sliced(1);
    }
    return body;
}

bool StartsWithNoCase(QByteArrayView text, QByteArrayView prefix) {
    return text.size() >= prefix.size() &&
           text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// A NUL or any control byte other than tab, newline and carriage return marks the bytes as binary,
// so stream data is never parsed as a text playlist.
bool LooksBinary(QByteArrayView head) {
    return std::any_of(head.begin(), head.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 0 || (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r');
    });
}

// The search covers the whole body, not only the sniffed head, and matches only tags that begin a
// line after the first.
bool HasHlsTags(QByteArrayView body) {
    return body.indexOf("\n#EXT-X-") >= 0;
}

// The name of the first element of an XML document, lower-cased; empty when the
// text does not start like XML.
QByteArray FirstXmlElement(QByteArrayView text) {
    // Skips any run of declarations, doctypes and comments, with white space between them, until a
    // real element starts. One left unterminated within the given text yields empty, and so does
    // one that ends the text.
    while (text.startsWith('<')) {
        if (text.startsWith("<?") || text.startsWith("<!DOCTYPE") || text.startsWith("<!doctype")) {
            const qsizetype end = text.indexOf('>');
            if (end < 0) {
                return {};
            }
            text = SkipBomAndSpace(text.sliced(end + 1));
        } else if (text.startsWith("<!--")) {
            const qsizetype end = text.indexOf("-->");
            if (end < 0) {
                return {};
            }
            text = SkipBomAndSpace(text.sliced(end + 3));
        } else {
            // The name runs over letters, digits, ':', '_' and '-'. Only the part after its last
            // colon is kept, so "<ns:ASX version=3>" gives "asx".
            qsizetype end = 1;
            while (end < text.size() &&
                   (QChar::isLetterOrNumber(static_cast<uchar>(text[end])) || text[end] == ':' ||
                    text[end] == '_' || text[end] == '-')) {
                ++end;
            }
            QByteArray name = text.sliced(1, end - 1).toByteArray().toLower();
            const qsizetype colon = name.lastIndexOf(':');
            return colon >= 0 ? name.sliced(colon + 1) : name;
        }
    }
    // Reached when the text after the skipped parts no longer starts with '<', for example plain
    // text following a declaration.
    return {};
}

// The first line that is neither empty nor a comment starts with a scheme.
bool IsBareAddressList(QByteArrayView text) {
    static const QRegularExpression kScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://\\S+$"));
    for (const QByteArray& line : text.toByteArray().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#')) {
            continue;
        }
        return kScheme.match(QString::fromUtf8(trimmed)).hasMatch();
    }
    return false;
}

// "&amp;" is replaced last, so "&amp;lt;" becomes the literal "&lt;" and not "<".
QString XmlUnescape(QString text) {
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// Resolves one listed address; nothing for addresses no radio stream has.
std::optional<QUrl> Entry(const QString& text, const QUrl& base) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url = base.resolved(QUrl(trimmed, QUrl::TolerantMode));
    // A playlist never leads to local files, whatever listed it.
    if (!IsAllowedStreamAddress(url, false)) {
        return std::nullopt;
    }
    return NormalisedStreamAddress(url);
}

// Lines read "FileN=address" in any case. The multimap orders the entries by N, and equal numbers
// keep file order. A missing number, or one too big for long long, reads as 0, so "File2=b",
// "File1=a" gives a then b.
QList<QUrl> PlsEntries(QByteArrayView body, const QUrl& base) {
    static const QRegularExpression kFile(QStringLiteral("^\\s*file(\\d*)\\s*=(.*)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    std::multimap<long long, QUrl> numbered;
    for (const QByteArray& line : body.toByteArray().split('\n')) {
        // Each line is trimmed before matching, so a CRLF line loses its carriage return; Entry
        // trims the captured address again.
        const QRegularExpressionMatch match = kFile.match(QString::fromUtf8(line).trimmed());
        if (!match.hasMatch()) {
            continue;
        }
        if (auto url = Entry(match.captured(2), base)) {
            numbered.emplace(match.captured(1).toLongLong(), *url);
        }
    }
    QList<QUrl> entries;
    for (const auto& [number, url] : numbered) {
        entries.append(url);
    }
    return entries;
}

// Every line that is neither empty nor starting with '#' is taken as an address, so #EXTINF and
// other extended-M3U lines are skipped.
QList<QUrl> M3uEntries(QByteArrayView body, const QUrl& base) {
    QList<QUrl> entries;
    for (const QByteArray& line : body.toByteArray().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (auto url = Entry(text, base)) {
            entries.append(*url);
        }
    }
    return entries;
}

// ASX in the wild is loose XML: any case, unquoted values, bare ampersands. A
// pattern reads it where an XML parser would give up.
QList<QUrl> AsxEntries(QByteArrayView body, const QUrl& base) {
    static const QRegularExpression kRef(
        QStringLiteral(
            "<\\s*(?:ref|entryref)\\b[^>]*?\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QList<QUrl> entries;
    const QString text = QString::fromUtf8(body);
    for (auto it = kRef.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString href = match.captured(1) + match.captured(2) + match.captured(3);
        if (auto url = Entry(XmlUnescape(href), base)) {
            entries.append(*url);
        }
    }
    return entries;
}

QList<QUrl> XspfEntries(QByteArrayView body, const QUrl& base) {
    QList<QUrl> entries;
    QXmlStreamReader xml(body.toByteArray());
    int track_depth = 0;
    // name() is the element's local name, so prefixed track and location elements match too.
    // track_depth counts open track elements, so a location outside every track is ignored.
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("track")) {
                ++track_depth;
            } else if (track_depth > 0 && xml.name() == QLatin1String("location")) {
                // readElementText consumes the location's end element, so the loop never sees it.
                if (auto url = Entry(xml.readElementText(), base)) {
                    entries.append(*url);
                }
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("track")) {
            --track_depth;
        }
    }
    return entries;
}

}  // namespace

bool IsPlaylistContentType(QByteArrayView content_type) {
    static const QList<QByteArray> kTypes{
        "audio/x-scpls",  "application/pls+xml",   "audio/x-mpegurl",
        "audio/mpegurl",  "application/x-mpegurl", "application/vnd.apple.mpegurl",
        "audio/x-ms-wax", "video/x-ms-asf",        "video/x-ms-wvx",
        "video/x-ms-asx", "application/xspf+xml",  "text/uri-list",
    };
    // Compared after MediaType, so case and parameters such as a charset do not affect the match.
    return kTypes.contains(MediaType(content_type));
}

PlaylistKind DetectPlaylist(QByteArrayView body, QByteArrayView content_type) {
    // Only the first kSniffSize bytes are examined here; a shorter body is used whole.
    const QByteArrayView head = SkipBomAndSpace(body.first(std::min(body.size(), kSniffSize)));
    if (head.isEmpty() || LooksBinary(head)) {
        return PlaylistKind::None;
    }
    if (StartsWithNoCase(head, "[playlist]")) {
        return PlaylistKind::Pls;
    }
    // Unlike "[playlist]", this marker must match in its exact case.
    if (head.startsWith("#EXTM3U")) {
        return HasHlsTags(body) ? PlaylistKind::Hls : PlaylistKind::M3u;
    }
    // An XML body is decided by its root element alone. Any other root, an HTML page for instance,
    // gives None whatever the Content-Type says.
    if (head.startsWith('<')) {
        const QByteArray root = FirstXmlElement(head);
        if (root == "asx") {
            return PlaylistKind::Asx;
        }
        if (root == "playlist") {
            return PlaylistKind::Xspf;
        }
        return PlaylistKind::None;
    }
    // From here on the text carries no marker of its own. A PLS type still reads as Pls, since
    // PlsEntries needs only the File lines and not the [playlist] header.
    const QByteArray type = MediaType(content_type);
    if (type == "audio/x-scpls" || type == "application/pls+xml") {
        return PlaylistKind::Pls;
    }
    // HLS tags without an #EXTM3U header still make the body HLS.
    if (HasHlsTags(body)) {
        return PlaylistKind::Hls;
    }
    // Any other playlist type (the ASX and XSPF types and text/uri-list among them) falls back to
    // reading as M3U, because a body in those formats would already have been caught by its start.
    if (IsPlaylistContentType(type) || IsBareAddressList(head)) {
        return PlaylistKind::M3u;
    }
    return PlaylistKind::None;
}

QList<QUrl> PlaylistEntries(PlaylistKind kind, QByteArrayView body, const QUrl& base) {
    // The same start is skipped as in detection, so the readers see the text that was sniffed.
    body = SkipBomAndSpace(body);
    switch (kind) {
        case PlaylistKind::Pls:
            return PlsEntries(body, base);
        case PlaylistKind::M3u:
            return M3uEntries(body, base);
        case PlaylistKind::Asx:
            return AsxEntries(body, base);
        case PlaylistKind::Xspf:
            return XspfEntries(body, base);
        case PlaylistKind::None:
        case PlaylistKind::Hls:
            break;
    }
    return {};
}

bool LooksLikePlaylistAddress(const QUrl& url) {
    static const QStringList kEndings{
        QStringLiteral(".pls"),  QStringLiteral(".m3u"), QStringLiteral(".m3u8"),
        QStringLiteral(".asx"),  QStringLiteral(".wax"), QStringLiteral(".wvx"),
        QStringLiteral(".xspf"),
    };
    // Only the path is checked, lower-cased, so "/Radio.PLS" matches but "/play?format=pls" does
    // not.
    const QString path = url.path().toLower();
    return std::any_of(kEndings.begin(), kEndings.end(),
                       [&path](const QString& ending) { return path.endsWith(ending); });
}

}  // namespace kavro
