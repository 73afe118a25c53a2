// Radio playlists: telling them from streams by their content, and reading the
// addresses they list. Pure functions over bytes; fetching is the player's job.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QUrl>

namespace kavro {

enum class PlaylistKind {
    None,  // not a playlist: a stream, or something that is neither
    Pls,
    M3u,  // plain or extended M3U
    Hls,  // an M3U with #EXT-X- tags: GStreamer plays it itself
    Asx,
    Xspf,
};

// Decides by the first bytes, falling back on the Content-Type for text that
// says too little by itself (a bare list of addresses).
PlaylistKind DetectPlaylist(QByteArrayView body, QByteArrayView content_type);

// The addresses a playlist lists, in its order, relative ones resolved against
// `base`. Empty for None and Hls.
QList<QUrl> PlaylistEntries(PlaylistKind kind, QByteArrayView body, const QUrl& base);

// Whether an address's path ends like a playlist's, so it is worth fetching
// before handing it to GStreamer.
bool LooksLikePlaylistAddress(const QUrl& url);

// Whether a Content-Type names a playlist format.
bool IsPlaylistContentType(QByteArrayView content_type);

}  // namespace kavro
