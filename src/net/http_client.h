// An HTTP GET driven by its socket's signals on the thread that owns it: the
// program's UI thread never waits for a server. The answer's framing is read by a
// pure parser, so that every framing can be tried without a socket.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class QTcpSocket;
class QTimer;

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

// One GET on one connection. Ends with exactly one of Finished and Failed, both
// from the event loop, never from within Start; a transfer deleted before then
// ends at once and says nothing (a receiver deletes it with deleteLater()).
// Redirects are not followed; every answer but a 2xx, a broken connection, a
// connection not made in time, a silent server, an answer not whole within its
// limit and a body over the limit fail. The request carries exactly Content-Type,
// Host, Accept and User-Agent, in this order; no content coding is asked for.
class HttpTransfer : public QObject {
    Q_OBJECT

public:
    HttpTransfer(QUrl address, HttpSettings settings, QObject* parent = nullptr);
    ~HttpTransfer() override;

    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    void Start();

Q_SIGNALS:
    void Finished(const kavro::HttpAnswer& answer);
    // The error's PartialBody holds what had arrived of a success answer's body.
    void Failed(const kavro::HttpError& error);

private:
    bool IsHttps() const;
    QByteArray Request() const;
    void Connect();
    void OnReadyRead();
    void OnClosed();
    void AfterInput();
    void Fail(const QString& why);
    // Ends the timers and the reading; false when the transfer had ended already.
    bool Stop();

    QUrl address_;
    HttpSettings settings_;
    HttpAnswerParser parser_;
    // A QSslSocket only for https: making one loads the TLS library (some 4 MB).
    std::unique_ptr<QTcpSocket> socket_;
    QTimer* connect_timer_;
    QTimer* idle_timer_;
    QTimer* answer_timer_;
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace kavro
