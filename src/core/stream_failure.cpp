/*
 * Sorts one engine error into a StreamFailure by trying rules in a fixed order: an HTTP status of
 * 400 or more, a refused resource, a missing decoder, a failure before any data, and otherwise the
 * engine's text as it is. The first rule that matches returns, so an HTTP status outranks the
 * error's kind. StreamResolution reads the flags set here: permanent and refused_by_server decide
 * whether a session ends, and maybe_playlist makes it fetch the address.
 */
#include "core/stream_failure.h"

#include <QCoreApplication>

namespace kavro {

namespace {

bool IsHttp(const QUrl& url) {
    return url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https");
}

QString ServerOf(const QUrl& url) {
    // port() is -1 when the URL names none, so "host:8000" appears only when a port was given.
    return url.port() >= 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

}  // namespace

StreamFailure SortStreamError(const StreamError& error, const QUrl& address,
                              const QString& missing_plugin) {
    const QString where = address.toDisplayString();
    const QString& text = error.message;
    StreamFailure failure;
    failure.forced_caps = error.forced_caps;
    if (error.http_status >= 400) {
        failure.text =
            QCoreApplication::translate("StreamFailure", "The server answered %1 (%2) for %3")
                .arg(error.http_status)
                .arg(text, where);
        // A 4xx answer such as 404 or 403 is final; a 5xx answer such as 503 may pass, so it is
        // not.
        failure.permanent = error.http_status < 500;
        failure.refused_by_server = true;
        return failure;
    }
    if (error.kind == StreamError::Kind::Refused) {
        failure.text = QStringLiteral("%1: %2").arg(text, where);
        failure.permanent = true;
        // Only an HTTP address counts as refused by the server; a refused rtsp address is
        // permanent, but a played station never waits it out as a missing mount.
        failure.refused_by_server = IsHttp(address);
        return failure;
    }
    if (error.kind == StreamError::Kind::NoDecoder) {
        failure.text =
            missing_plugin.isEmpty()
                ? QCoreApplication::translate("StreamFailure", "Cannot play the format of %1: %2")
                      .arg(where, text)
                : QCoreApplication::translate("StreamFailure", "Cannot play %1: no %2 is installed")
                      .arg(where, missing_plugin);
        failure.permanent = true;
        // Lets the resolver fetch the address and look for a playlist before the failure stands.
        failure.maybe_playlist = true;
        return failure;
    }
    if (error.before_source_data) {
        // GStreamer's HTTP source names no cause for a refused or unreachable
        // server ("Internal data stream error").
        failure.text = QCoreApplication::translate("StreamFailure", "Could not connect to %1")
                           .arg(ServerOf(address));
        return failure;
    }
    // Failures after data arrived stay temporary, so a station that has played retries.
    failure.text = QStringLiteral("%1 (%2)").arg(text, where);
    return failure;
}

}  // namespace kavro
