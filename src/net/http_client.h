// A blocking HTTP GET that keeps the UI thread's event loop running while it
// waits. Used on the UI thread by the program and on the main thread by the tool.
#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include "core/error.h"
#include "net/http_identity.h"

namespace kavro {

struct HttpSettings {
    QByteArray user_agent = UserAgent();
    QByteArray accept = "text/html, */*";
    QByteArray content_type = "text/html";
    // The connection attempt, TLS handshake not included.
    std::chrono::milliseconds connect_timeout = std::chrono::seconds(120);
    // Once connected: this long without a single byte is a failure.
    std::chrono::milliseconds idle_timeout = std::chrono::seconds(30);
    // Once connected: the whole answer in this time, however steadily it trickles.
    // A list is kilobytes; a server that sends a byte now and then is not serving one.
    std::chrono::milliseconds answer_timeout = std::chrono::seconds(60);
    // A longer line of the answer (status line, header field, chunk size; the line
    // end not counted) is a failure.
    qsizetype max_header_line = 16384;
    // A longer body is a failure: an endless answer must not eat the memory.
    qsizetype max_body = qsizetype{16} * 1024 * 1024;
    // When not empty, the only authorities trusted for https (tests bring their own).
    QList<QSslCertificate> ca_certificates;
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

// A download given up because its caller asked for it; not a failure of the server.
class HttpCancelled : public Error {
public:
    HttpCancelled() : Error(QStringLiteral("The download was cancelled")) {}
};

// Lets whoever started a download end it from a handler that runs while it waits.
class CancelToken : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void Cancel() {
        if (!cancelled_) {
            cancelled_ = true;
            Q_EMIT Cancelled();
        }
    }
    bool IsCancelled() const { return cancelled_; }

Q_SIGNALS:
    void Cancelled();

private:
    bool cancelled_ = false;
};

// Reads one HTTP/1.1 answer from the bytes of a connection as they arrive, in
// pieces cut anywhere. Pure: no socket, so that every framing can be tried alone.
class HttpAnswerParser {
public:
    // `source` names the address in failure messages.
    HttpAnswerParser(const HttpSettings& limits, QString source);

    void Feed(QByteArrayView bytes);
    // The connection has ended: a body delimited by the close is complete, and
    // anything else unfinished is a failure.
    void EndOfInput();

    bool Finished() const { return phase_ == Phase::Done; }
    // Empty when the answer arrived whole and is a success.
    const QString& Failure() const { return failure_; }
    int Status() const { return status_; }
    bool IsSuccess() const { return status_ >= 200 && status_ <= 299; }
    // The media type of the answer's Content-Type, lower case, without parameters.
    const QByteArray& MediaType() const { return media_type_; }
    const QByteArray& Body() const { return body_; }
    // The body passed the limit; Body() holds none of the excess.
    bool TooLarge() const { return too_large_; }

private:
    enum class Phase {
        StatusLine,
        Headers,
        Body,  // Content-Length, or until the server closes when delimited_by_close_
        ChunkSize,
        ChunkData,
        ChunkDataEnd,
        Trailers,
        Done,
    };

    void Parse();
    std::optional<QByteArray> TakeLine();
    bool OnStatusLine(const QByteArray& line);
    void OnHeaderLine(const QByteArray& line);
    void OnHeadersEnd();
    void TakeBody(qsizetype limit);
    void FailTooLarge();
    void Fail(const QString& why);
    void Finish();

    qsizetype max_header_line_;
    qsizetype max_body_;
    QString source_;

    QByteArray buffer_;  // received and not yet parsed
    qsizetype parsed_ = 0;
    Phase phase_ = Phase::StatusLine;
    int status_ = 0;
    QString reason_;
    QByteArray media_type_;
    std::optional<qint64> content_length_;
    bool chunked_ = false;
    bool delimited_by_close_ = false;
    qint64 remaining_ = 0;
    QByteArray body_;
    QString failure_;
    bool too_large_ = false;
};

// A success answer: its body, and what the server said the body is.
struct HttpAnswer {
    QByteArray body;
    QByteArray media_type;  // lower case, no parameters; empty when not given
};

class HttpClient {
public:
    explicit HttpClient(HttpSettings settings = {}) : settings_(std::move(settings)) {}

    const HttpSettings& Settings() const { return settings_; }

    // Returns the body of a 2xx answer, as sent (no content coding is asked for).
    // Redirects are not followed; every other answer, a broken connection, a
    // connection not made in time, a silent server and a body over the limit throw
    // HttpError. The request carries exactly Content-Type, Host, Accept and
    // User-Agent, in this order. A cancelled token throws HttpCancelled.
    QByteArray Get(const QUrl& address, const CancelToken* cancel = nullptr) const;
    HttpAnswer Fetch(const QUrl& address, const CancelToken* cancel = nullptr) const;

private:
    HttpSettings settings_;
};

}  // namespace kavro
