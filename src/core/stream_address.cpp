/*
 * Judges and rewrites station and playlist addresses before they reach GStreamer.
 * StreamAddressRefusal checks in turn that the URL is valid and has a scheme, that a known
 * streaming scheme names a host, and that a file URL is both allowed and local; any other scheme
 * is refused. NormalisedStreamAddress swaps only the scheme of mmsh, icy and icyx for http,
 * leaving host, path and query as they were.
 */
#include "core/stream_address.h"

#include <QCoreApplication>
#include <QStringList>

namespace kavro {

namespace {

// Streaming schemes a radio station may name. GStreamer also knows fd, udp,
// data, appsrc and more: none of them is a station.
const QStringList& StreamSchemes() {
    // Schemes are compared after lowercasing, so only lowercase entries can match.
    static const QStringList kSchemes{
        QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("icy"),
        QStringLiteral("icyx"), QStringLiteral("mms"),   QStringLiteral("mmsh"),
        QStringLiteral("mmst"), QStringLiteral("rtsp"),  QStringLiteral("rtsps"),
        QStringLiteral("rtmp"), QStringLiteral("rtmps"), QStringLiteral("rtmpt"),
    };
    return kSchemes;
}

}  // namespace

QUrl NormalisedStreamAddress(const QUrl& url) {
    // "ICY" and "icy" alike become http.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mmsh") || scheme == QLatin1String("icy") ||
        scheme == QLatin1String("icyx")) {
        QUrl http = url;
        http.setScheme(QStringLiteral("http"));
        return http;
    }
    return url;
}

QString StreamAddressRefusal(const QUrl& url, bool local_files_allowed) {
    // Computed once, so every refusal names the address in the same form.
    const QString shown = url.toDisplayString();
    if (!url.isValid() || url.scheme().isEmpty()) {
        return QCoreApplication::translate("StreamAddress", "Not a stream address: %1").arg(shown);
    }
    const QString scheme = url.scheme().toLower();
    if (StreamSchemes().contains(scheme)) {
        // A known scheme without a host, such as "http:/path", reaches no server and is refused.
        if (url.host().isEmpty()) {
            return QCoreApplication::translate("StreamAddress", "The address %1 names no server")
                .arg(shown);
        }
        return {};
    }
    if (scheme == QLatin1String("file")) {
        if (local_files_allowed && url.isLocalFile() && url.host().isEmpty()) {
            return {};
        }
        return QCoreApplication::translate(
                   "StreamAddress",
                   "The address %1 names a local file; a station list from the network may "
                   "only name streams")
            .arg(shown);
    }
    // Any other scheme ends here, for example fd or data.
    return QCoreApplication::translate(
               "StreamAddress",
               "The address %1 is not a stream the player opens: only http, https, mms, rtsp "
               "and rtmp addresses are")
        .arg(shown);
}

}  // namespace kavro
