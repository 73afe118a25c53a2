// Why a stream did not play, and how much that says: whether another try could
// do better, whether the server itself refused, whether the content may be a
// playlist rather than sound. Pure: the engine's report comes in as plain values.
#pragma once

#include <QString>
#include <QUrl>

namespace kavro {

struct StreamFailure {
    StreamFailure() = default;
    explicit StreamFailure(QString description, bool is_permanent = false)
        : text(std::move(description)), permanent(is_permanent) {}

    QString text;
    bool permanent = false;  // a 4xx answer, no decoder, an address refused
    // The server refused the address (a 4xx answer, nothing there): final for a
    // station that never played, but one that has played is restarting its
    // source, as Icecast answers 404 for a mount between two sources.
    bool refused_by_server = false;
    bool maybe_playlist = false;  // GStreamer could not make sense of the content
    bool forced_caps = false;     // the attempt trusted the Content-Type
};

// An error the engine reported for the stream it was playing.
struct StreamError {
    enum class Kind {
        Other,
        Refused,    // the resource is not there or not allowed
        NoDecoder,  // nothing can play the content, or its type is unknown
    };

    QString message;               // the engine's own text
    unsigned int http_status = 0;  // 0 when no HTTP answer is known
    Kind kind = Kind::Other;
    bool before_source_data = false;  // the source failed before anything arrived
    bool forced_caps = false;         // the run trusted the Content-Type
};

// What `error` means for the stream at `address`. `missing_plugin` names the
// element the engine asked to have installed, empty when it asked for none.
StreamFailure SortStreamError(const StreamError& error, const QUrl& address,
                              const QString& missing_plugin);

}  // namespace kavro
