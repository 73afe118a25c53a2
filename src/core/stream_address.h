// Which addresses the player opens: those of radio streams (HTTP, HTTPS and the
// streaming protocols stations use), and local files only when the user chose a
// local station list. A station list or playlist from the network must not make
// the player read local files, standard input or listen on the network. Pure
// functions over QUrl, shared by station addresses and playlist entries.
#pragma once

#include <QString>
#include <QUrl>

namespace kavro {

// The address as GStreamer should be given it: the schemes old streaming
// servers use for plain HTTP (mmsh, icy, icyx) become http.
QUrl NormalisedStreamAddress(const QUrl& url);

// Why the player refuses to open an address; empty when it may open it.
QString StreamAddressRefusal(const QUrl& url, bool local_files_allowed);

inline bool IsAllowedStreamAddress(const QUrl& url, bool local_files_allowed) {
    return StreamAddressRefusal(url, local_files_allowed).isEmpty();
}

}  // namespace kavro
