/*
 * Table-driven tests of the playlist helpers. DetectPlaylist picks a kind from a body and a
 * content type, PlaylistEntries turns a body of a given kind into stream addresses resolved
 * against kBase, and LooksLikePlaylistAddress judges a URL by its path's ending. Each row runs
 * under SCOPED_TRACE, so a failure names its case, and EXPECT_EQ lets the remaining rows run.
 */
#include "core/playlist.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

const QUrl kBase(QStringLiteral("http://radio.example/lists/station.pls"));

// Converts the URLs to byte strings so that the comparison, and its failure message, shows
// readable addresses.
QList<QByteArray> Strings(const QList<QUrl>& urls) {
    QList<QByteArray> out;
    for (const QUrl& url : urls) {
        out.append(url.toString().toUtf8());
    }
    return out;
}

TEST(DetectPlaylist, ByContentFirstThenContentType) {
    // The body decides first. The HLS tags make Hls even under application/octet-stream, and HTML,
    // MP3 or Ogg bytes make None whatever the type says. The type decides only for a body that
    // names nothing, such as "stream.mp3" under audio/x-mpegurl. An empty body stays None even as
    // audio/x-scpls.
    const struct {
        const char* name;
        QByteArray body;
        QByteArray content_type;
        PlaylistKind expected;
    } cases[] = {
        {"pls", "[playlist]\nFile1=http://a/\n", "text/plain", PlaylistKind::Pls},
        {"pls in any case after a BOM and blank lines", "\xEF\xBB\xBF\r\n[Playlist]\r\n", "",
         PlaylistKind::Pls},
        {"extended m3u", "#EXTM3U\n#EXTINF:-1,Radio\nhttp://a/\n", "", PlaylistKind::M3u},
        {"hls is left to GStreamer", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n",
         "application/vnd.apple.mpegurl", PlaylistKind::Hls},
        {"hls media list without the header line", "#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n",
         "application/octet-stream", PlaylistKind::Hls},
        {"bare address list", "http://a.example:8000/live\n", "text/plain", PlaylistKind::M3u},
        {"bare list after comments", "# my radio\n\nhttp://a/\n", "", PlaylistKind::M3u},
        {"m3u named only by its type", "stream.mp3\n", "audio/x-mpegurl", PlaylistKind::M3u},
        {"asx, case as written in the wild", "<ASX version=\"3.0\"><Entry>", "video/x-ms-asf",
         PlaylistKind::Asx},
        {"asx after an xml declaration and a comment",
         "<?xml version=\"1.0\"?>\n<!-- hi -->\n<asx>", "", PlaylistKind::Asx},
        {"xspf", "<?xml version=\"1.0\"?><playlist xmlns=\"http://xspf.org/ns/0/\">", "",
         PlaylistKind::Xspf},
        {"html is no playlist", "<!DOCTYPE html><html><body>", "text/html", PlaylistKind::None},
        {"mp3 frames are no playlist", QByteArray("\xFF\xFB\x90\x00\x00\x00", 6), "audio/mpeg",
         PlaylistKind::None},
        {"ogg is no playlist", QByteArray("OggS\0\x02", 6), "application/ogg", PlaylistKind::None},
        {"empty", "", "audio/x-scpls", PlaylistKind::None},
        {"plain words are no playlist", "Welcome to our radio\n", "text/plain", PlaylistKind::None},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(DetectPlaylist(test.body, test.content_type), test.expected);
    }
}

TEST(PlaylistEntries, ReadEachFormatInOrder) {
    // The rows fix these rules. PLS entries come in the order of their numbers, not their lines,
    // and keys match in any case with spaces around "=". ASX accepts unquoted attributes and
    // decodes entities. XSPF reads only locations inside tracks. file: and javascript: addresses
    // are dropped, icy: becomes http:, and HLS yields nothing.
    const struct {
        const char* name;
        PlaylistKind kind;
        QByteArray body;
        QList<QByteArray> expected;
    } cases[] = {
        {"pls sorted by number, relative resolved, comments and titles skipped",
         PlaylistKind::Pls,
         "[playlist]\r\nNumberOfEntries=3\r\nFile2=http://two.example/\r\nTitle2=Two\r\n"
         "file1 = http://one.example/live\r\n; note\r\nFile3=backup.mp3\r\nVersion=2\r\n",
         {"http://one.example/live", "http://two.example/",
          "http://radio.example/lists/backup.mp3"}},
        {"m3u skips comments and blank lines",
         PlaylistKind::M3u,
         "#EXTM3U\n#EXTINF:-1,One\nhttp://one.example/\n\n  http://two.example/  \r\n",
         {"http://one.example/", "http://two.example/"}},
        {"m3u drops addresses no stream has",
         PlaylistKind::M3u,
         "file:///etc/passwd\njavascript:alert(1)\nhttp://ok.example/\n",
         {"http://ok.example/"}},
        {"asx: refs and entry refs, loose markup, entities",
         PlaylistKind::Asx,
         "<ASX version=\"3.0\"><ENTRY><REF HREF = \"http://one.example/a?x=1&amp;y=2\" />"
         "<Ref href='mmsh://two.example/b'/></ENTRY><EntryRef href=http://three.example/c.asx>"
         "</ASX>",
         {"http://one.example/a?x=1&y=2", "http://two.example/b", "http://three.example/c.asx"}},
        {"xspf reads track locations only",
         PlaylistKind::Xspf,
         "<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
         "<location>http://not-a-track.example/</location><trackList>"
         "<track><location>http://one.example/</location><title>One</title></track>"
         "<track><location>relative.ogg</location></track></trackList></playlist>",
         {"http://one.example/", "http://radio.example/lists/relative.ogg"}},
        {"icy scheme means http",
         PlaylistKind::M3u,
         "icy://one.example:8000/\n",
         {"http://one.example:8000/"}},
        {"hls lists nothing itself", PlaylistKind::Hls, "#EXTM3U\n#EXT-X-VERSION:3\nseg1.ts\n", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Strings(PlaylistEntries(test.kind, test.body, kBase)), test.expected);
    }
}

TEST(LooksLikePlaylistAddress, ByThePathsEnding) {
    // Only the path's ending counts. A query such as "?sid=1" does not hide an .xspf path,
    // "?file=x.pls" in the query does not make a playlist, and matching ignores case.
    const struct {
        const char* url;
        bool expected;
    } cases[] = {
        {"http://a/listen.pls", true},   {"http://a/LISTEN.M3U", true},
        {"http://a/live.m3u8", true},    {"http://a/x.asx", true},
        {"http://a/x.xspf?sid=1", true}, {"http://a/stream.mp3", false},
        {"http://a:8000/", false},       {"http://a/get?file=x.pls", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url);
        EXPECT_EQ(LooksLikePlaylistAddress(QUrl(QString::fromLatin1(test.url))), test.expected);
    }
}

}  // namespace
}  // namespace kavro
