// A blocking HTTP GET that keeps the UI thread's event loop running while it
// waits. Used on the UI thread by the program and on the main thread by the tool.
#pragma once

#include <chrono>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "platform/error.h"

namespace kavro {

struct HttpSettings {
    QByteArray user_agent = "Mozilla/4.0 (compatible; Kavro-Radio)";
    QByteArray accept = "text/html, */*";
    QByteArray content_type = "text/html";
    // Only the connection attempt is limited; once connected, reading waits for
    // as long as the server takes.
    std::chrono::milliseconds connect_timeout = std::chrono::seconds(120);
    // A longer line of the answer (status line, header field, chunk size; the line
    // end not counted) is a failure.
    qsizetype max_header_line = 16384;
};

// A failed download. PartialBody holds what had arrived of a success answer's body.
class HttpError : public Error {
public:
    HttpError(const QString& message, QByteArray partial_body)
        : Error(message), partial_body_(std::move(partial_body)) {}

    const QByteArray& PartialBody() const { return partial_body_; }

private:
    QByteArray partial_body_;
};

class HttpClient {
public:
    explicit HttpClient(HttpSettings settings = {}) : settings_(std::move(settings)) {}

    const HttpSettings& Settings() const { return settings_; }

    // Returns the body of a 2xx answer, as sent (no content coding is asked for).
    // Redirects are not followed; every other answer, a broken connection and a
    // connection not made in time throw HttpError. The request carries exactly
    // Content-Type, Host, Accept and User-Agent, in this order.
    QByteArray Get(const QUrl& address) const;

private:
    HttpSettings settings_;
};

}  // namespace kavro
