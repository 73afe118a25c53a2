/*
 * Speaks HTTP/1.1 GET over a raw socket. HttpTransfer opens a TCP or TLS connection without a
 * proxy, writes a fixed request and feeds every byte read to HttpAnswerParser, then turns the
 * parser's end into a single Finished or Failed signal. The parser is a phase machine over a
 * buffer it trims after each feed: status line, headers, then a body counted by length, running
 * until close, or in chunks with trailers. It enforces a header-line limit and a body limit. Three
 * single-shot timers bound the connect, the silence between reads and the whole answer, and Stop
 * lets at most one ending be signalled.
 */
#include "net/http_client.h"

#include <memory>
#include <utility>

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace kavro {

// HTTP/1.1 on a plain socket rather than QNetworkAccessManager, which cannot keep
// the answer's line rule: it joins repeated header fields, accepts status lines of
// any length and silently drops every header field when one exceeds its own limit
// (then reads a chunked body raw). It would also add request headers of its own.

HttpAnswerParser::HttpAnswerParser(const HttpSettings& limits, QString source)
    : max_header_line_(limits.max_header_line),
      max_body_(limits.max_body),
      source_(std::move(source)) {}

// Input after the end, whether success or failure, never reaches the parser.
void HttpAnswerParser::Feed(QByteArrayView bytes) {
    if (Finished()) {
        return;
    }
    buffer_.append(bytes);
    Parse();
}

// A closed connection completes only a body that is delimited by close; anywhere else the answer
// was cut short. The first message is for a close that came before any byte was left to parse and
// before any status line was seen.
void HttpAnswerParser::EndOfInput() {
    if (Finished()) {
        return;
    }
    if (phase_ == Phase::Body && delimited_by_close_) {
        Finish();
        return;
    }
    Fail(phase_ == Phase::StatusLine && status_ == 0 && buffer_.isEmpty()
             ? QStringLiteral("The server closed the connection without an answer")
             : QStringLiteral("The connection was closed before the whole answer had arrived"));
}

// A line ends at LF, with or without CR before it; neither counts towards its length.
std::optional<QByteArray> HttpAnswerParser::TakeLine() {
    // The search starts at parsed_, the first unconsumed byte; lines already taken stay in buffer_
    // until Parse trims it.
    const qsizetype end = buffer_.indexOf('\n', parsed_);
    const qsizetype max = max_header_line_;
    if (end < 0) {
        // One more byte may still be the CR of a line of the largest allowed length.
        if (buffer_.size() - parsed_ > max + 1) {
            // Example: max 8 allows 9 pending bytes (8 characters and a CR), and a 10th fails at
            // once instead of waiting for an LF that may never come.
            Fail(QStringLiteral("A header line of the answer is longer than %1 characters")
                     .arg(max));
        }
        return std::nullopt;
    }
    qsizetype length = end - parsed_;
    // Only one CR directly before the LF is stripped; a CR anywhere else stays in the line.
    if (length > 0 && buffer_[end - 1] == '\r') {
        --length;
    }
    if (length > max) {
        Fail(QStringLiteral("A header line of the answer is longer than %1 characters").arg(max));
        // A failure yields no line, and Parse then leaves its loop because Finished is true.
        return std::nullopt;
    }
    QByteArray line = buffer_.sliced(parsed_, length);
    parsed_ = end + 1;
    return line;
}

// Example: "HTTP/1.1 200 OK" has its space at 8, digits at 9 to 11 and the reason from 13.
// "HTTP/1.1 200", of exactly 12 characters, is accepted with an empty reason.
bool HttpAnswerParser::OnStatusLine(const QByteArray& line) {
    // HTTP/1.x SSS reason
    if (!line.startsWith("HTTP/") || line.size() < 12 || line[8] != ' ') {
        return false;
    }
    bool ok = false;
    const int status = line.mid(9, 3).toInt(&ok);
    // Within three characters, the range 100 to 999 leaves only three plain digits, since a sign
    // or a space would leave at most two.
    if (!ok || status < 100 || status > 999 || (line.size() > 12 && line[12] != ' ')) {
        return false;
    }
    status_ = status;
    reason_ = QString::fromLatin1(line.mid(13));
    return true;
}

// Names are lowered so they match case-insensitively, and repeated fields are handled one at a
// time, never joined. Transfer-Encoding and Content-Type take their last occurrence, while every
// Content-Length must agree.
void HttpAnswerParser::OnHeaderLine(const QByteArray& line) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t')) {
        return;  // a folded continuation or noise: only its length matters
    }
    const QByteArray name = line.first(colon).trimmed().toLower();
    const QByteArray value = line.sliced(colon + 1).trimmed();
    if (name == "transfer-encoding") {
        // The last coding decides how the body ends.
        const QList<QByteArray> codings = value.toLower().split(',');
        // Example: "gzip, chunked" is chunked, while "chunked, gzip" is not, and that body then
        // runs until close.
        chunked_ = codings.last().trimmed() == "chunked";
        delimited_by_close_ = !chunked_;
    } else if (name == "content-length") {
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
        // Example: "10" twice is accepted, but "10" then "11" fails; a negative or non-numeric
        // value fails as well.
        if (!ok || length < 0 || (content_length_ && *content_length_ != length)) {
            Fail(QStringLiteral("The answer's Content-Length is not valid"));
            return;
        }
        content_length_ = length;
    } else if (name == "content-type") {
        const qsizetype semicolon = value.indexOf(';');
        // Parameters are dropped: "Text/Plain; charset=utf-8" gives "text/plain".
        media_type_ = (semicolon < 0 ? value : value.first(semicolon)).trimmed().toLower();
    }
}

void HttpAnswerParser::OnHeadersEnd() {
    // The fields an interim answer set are cleared so that the final answer's headers start
    // afresh; status_ is overwritten by the next status line.
    if (status_ >= 100 && status_ < 200 && status_ != 101) {
        // An interim answer; the real one follows.
        phase_ = Phase::StatusLine;
        content_length_.reset();
        chunked_ = false;
        delimited_by_close_ = false;
        media_type_.clear();
        return;
    }
    // A status that IsSuccess rejects fails here, before any of its body is read, with status and
    // reason in the message.
    if (!IsSuccess()) {
        Fail(QStringLiteral("HTTP %1 %2").arg(status_).arg(reason_));
        return;
    }
    // 204 and 205 have no body, whatever their headers say.
    if (status_ == 204 || status_ == 205) {
        Finish();
    } else if (chunked_) {
        phase_ = Phase::ChunkSize;
    } else if (delimited_by_close_ || !content_length_) {
        delimited_by_close_ = true;
        remaining_ = -1;
        phase_ = Phase::Body;
    } else if (*content_length_ == 0) {
        Finish();
    } else if (*content_length_ > max_body_) {
        // Known too large before a byte of it is read.
        FailTooLarge();
    } else {
        remaining_ = *content_length_;
        phase_ = Phase::Body;
    }
}

// Takes at most `limit` of the buffered bytes. The size check counts the body already held, so the
// limit applies across chunks and close-delimited reads; for example, with a limit of 100, 90
// bytes held and 20 arriving, it fails without appending any.
void HttpAnswerParser::TakeBody(qsizetype limit) {
    const qsizetype take = std::min(buffer_.size() - parsed_, limit);
    if (body_.size() + take > max_body_) {
        FailTooLarge();
        return;
    }
    body_.append(QByteArrayView(buffer_).sliced(parsed_, take));
    parsed_ += take;
    remaining_ -= take;
}

void HttpAnswerParser::Parse() {
    // Each phase either consumes a unit and continues, or breaks out of the switch when input runs
    // short or parsing ends; the break after the switch then leaves the loop.
    while (!Finished()) {
        switch (phase_) {
            case Phase::StatusLine: {
                const std::optional<QByteArray> line = TakeLine();
                if (!line) {
                    break;
                }
                if (!OnStatusLine(*line)) {
                    Fail(QStringLiteral("The answer of %1 is not HTTP").arg(source_));
                    break;
                }
                phase_ = Phase::Headers;
                continue;
            }
            case Phase::Headers: {
                const std::optional<QByteArray> line = TakeLine();
                if (!line) {
                    break;
                }
                if (line->isEmpty()) {
                    OnHeadersEnd();
                } else {
                    OnHeaderLine(*line);
                }
                continue;
            }
            case Phase::Body:
                if (delimited_by_close_) {
                    // Everything buffered belongs to the body, and only EndOfInput finishes it.
                    TakeBody(buffer_.size());
                    break;
                }
                TakeBody(static_cast<qsizetype>(remaining_));
                // A failure in TakeBody has already finished the parse; otherwise zero remaining
                // means the counted body is complete.
                if (!Finished() && remaining_ == 0) {
                    Finish();
                }
                break;
            case Phase::ChunkSize: {
                const std::optional<QByteArray> line = TakeLine();
                if (!line) {
                    break;
                }
                // Chunk extensions after ';' are ignored, and the size is hexadecimal; for
                // example, "1a;x=y" is 26 bytes.
                const qsizetype semicolon = line->indexOf(';');
                const QByteArray digits =
                    (semicolon < 0 ? *line : line->first(semicolon)).trimmed();
                bool ok = false;
                const qint64 size = digits.toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    Fail(QStringLiteral("The answer's chunked body is broken"));
                    break;
                }
                // Compared against the room left, so the test cannot overflow the way body size
                // plus a huge chunk size could.
                if (size > max_body_ - body_.size()) {
                    FailTooLarge();
                    break;
                }
                remaining_ = size;
                // A size of zero marks the last chunk, and trailers follow it.
                phase_ = size == 0 ? Phase::Trailers : Phase::ChunkData;
                continue;
            }
            case Phase::ChunkData:
                TakeBody(static_cast<qsizetype>(remaining_));
                // Waits for more input while part of the chunk is still to come.
                if (Finished() || remaining_ > 0) {
                    break;
                }
                phase_ = Phase::ChunkDataEnd;
                continue;
            case Phase::ChunkDataEnd: {
                const std::optional<QByteArray> line = TakeLine();
                if (!line) {
                    break;
                }
                // Each chunk's data must be followed directly by an empty line, ending in CRLF or
                // LF.
                if (!line->isEmpty()) {
                    Fail(QStringLiteral("The answer's chunked body is broken"));
                    break;
                }
                phase_ = Phase::ChunkSize;
                continue;
            }
            case Phase::Trailers: {
                const std::optional<QByteArray> line = TakeLine();
                if (!line) {
                    break;
                }
                // Trailer fields are read only for their length and then skipped; the empty line
                // ends the answer.
                if (line->isEmpty()) {
                    Finish();
                }
                continue;
            }
            case Phase::Done:
                break;
        }
        break;
    }
    // Keep only what is not parsed yet; a body is never held twice.
    buffer_.remove(0, parsed_);
    // parsed_ counts from the start of buffer_, so it resets along with the trim.
    parsed_ = 0;
}

void HttpAnswerParser::FailTooLarge() {
    Fail(QStringLiteral("The answer is larger than %1 bytes").arg(max_body_));
    // Set after Fail has finished the parse, so that HttpTransfer::Fail drops the partial body.
    too_large_ = true;
}

void HttpAnswerParser::Fail(const QString& why) {
    // Only the first failure is kept; any later one, or one after a success, is ignored.
    if (Finished()) {
        return;
    }
    failure_ = why;
    Finish();
}

void HttpAnswerParser::Finish() {
    phase_ = Phase::Done;
}

namespace {

QString Seconds(std::chrono::milliseconds duration) {
    // Example: 2500 ms gives "2.5".
    return QString::number(static_cast<double>(duration.count()) / 1000.0);
}

// Coarse timers may fire 5 % late, past the promised limits.
QTimer* LimitTimer(std::chrono::milliseconds interval, QObject* parent) {
    // Parented to the transfer, so the timer is deleted along with it.
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(interval);
    return timer;
}

}  // namespace

HttpTransfer::HttpTransfer(QUrl address, HttpSettings settings, QObject* parent)
    : QObject(parent),
      address_(std::move(address)),
      settings_(std::move(settings)),
      parser_(settings_, address_.toDisplayString()),
      connect_timer_(LimitTimer(settings_.connect_timeout, this)),
      idle_timer_(LimitTimer(settings_.idle_timeout, this)),
      answer_timer_(LimitTimer(settings_.answer_timeout, this)) {
    // All three timers end the transfer through Fail, and whichever fires first decides the
    // message.
    connect(connect_timer_, &QTimer::timeout, this, [this] {
        Fail(QStringLiteral("No connection to %1 within %2 s")
                 .arg(address_.host(), Seconds(settings_.connect_timeout)));
    });
    connect(idle_timer_, &QTimer::timeout, this, [this] {
        Fail(QStringLiteral("Nothing arrived from %1 for %2 s")
                 .arg(address_.host(), Seconds(settings_.idle_timeout)));
    });
    connect(answer_timer_, &QTimer::timeout, this, [this] {
        Fail(QStringLiteral("The answer from %1 did not arrive whole within %2 s")
                 .arg(address_.host(), Seconds(settings_.answer_timeout)));
    });
}

HttpTransfer::~HttpTransfer() {
    if (socket_) {
        // Every signal is detached before the abort, so the abort's own disconnected or error
        // signals reach none of the handlers of a transfer being destroyed.
        socket_->disconnect();
        socket_->abort();
    }
}

bool HttpTransfer::IsHttps() const {
    return address_.scheme().toLower() == QLatin1String("https");
}

QByteArray HttpTransfer::Request() const {
    QByteArray target = address_.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) {
        target = "/";
    }
    if (address_.hasQuery()) {
        target += '?' + address_.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray host = address_.host(QUrl::EncodeUnicode).toLatin1();
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    const int default_port = IsHttps() ? 443 : 80;
    if (const int port = address_.port(default_port); port != default_port) {
        host += ':' + QByteArray::number(port);
    }
    // The order and the set of fields are those the list servers have always seen.
    QByteArray request = "GET " + target + " HTTP/1.1\r\n";
    request += "Content-Type: " + settings_.content_type + "\r\n";
    request += "Host: " + host + "\r\n";
    request += "Accept: " + settings_.accept + "\r\n";
    request += "User-Agent: " + settings_.user_agent + "\r\n";
    request += "\r\n";
    return request;
}

void HttpTransfer::Start() {
    // A second Start does nothing, since started_ is already set by the first.
    if (std::exchange(started_, true)) {
        return;
    }
    const QString scheme = address_.scheme().toLower();
    QString refusal;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        refusal = QStringLiteral("Unsupported address: %1").arg(address_.toDisplayString());
    } else if (address_.host().isEmpty()) {
        refusal = QStringLiteral("No host in the address %1").arg(address_.toDisplayString());
    } else if (scheme == QLatin1String("https") && !QSslSocket::supportsSsl()) {
        refusal = QStringLiteral("No TLS support for %1").arg(address_.toDisplayString());
    }
    if (refusal.isEmpty()) {
        Connect();
    } else {
        // Told from the event loop, as every other ending is.
        QMetaObject::invokeMethod(
            this, [this, refusal] { Fail(refusal); }, Qt::QueuedConnection);
    }
}

void HttpTransfer::Connect() {
    QSslSocket* tls_socket = nullptr;
    if (IsHttps()) {
        // The socket is owned locally while it is set up, and socket_ takes it once its encrypted
        // handler is connected.
        auto owned = std::make_unique<QSslSocket>();
        tls_socket = owned.get();
        tls_socket->setSslConfiguration(TlsConfiguration(settings_.ca_certificates));
        // For TLS the request waits for the handshake, because connected only marks the TCP link;
        // the idle timer restarts so the wait for the answer counts from the request.
        connect(tls_socket, &QSslSocket::encrypted, this, [this] {
            idle_timer_->start();
            socket_->write(Request());
        });
        socket_ = std::move(owned);
    } else {
        socket_ = std::make_unique<QTcpSocket>();
    }
    // No proxy is used, so the request reaches the server as built.
    socket_->setProxy(QNetworkProxy::NoProxy);

    // Once TCP is up, the connect timer gives way to the idle and whole-answer timers.
    connect(socket_.get(), &QAbstractSocket::connected, this, [this] {
        connect_timer_->stop();
        idle_timer_->start();
        answer_timer_->start();
        if (!IsHttps()) {
            socket_->write(Request());
        }
    });
    connect(socket_.get(), &QIODevice::readyRead, this, [this] { OnReadyRead(); });
    connect(socket_.get(), &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) {
                // A remote close may report an error as well as disconnected. Both go to OnClosed,
                // and the second call returns early because the first sets finished_.
                if (error == QAbstractSocket::RemoteHostClosedError) {
                    OnClosed();
                } else {
                    Fail(socket_->errorString());
                }
            });
    connect(socket_.get(), &QAbstractSocket::disconnected, this, [this] { OnClosed(); });

    connect_timer_->start();
    // When the URL has no port, port() returns the scheme's default passed here.
    const auto port = static_cast<quint16>(address_.port(IsHttps() ? 443 : 80));
    if (tls_socket != nullptr) {
        tls_socket->connectToHostEncrypted(address_.host(), port);
    } else {
        socket_->connectToHost(address_.host(), port);
    }
}

void HttpTransfer::OnReadyRead() {
    if (finished_) {
        return;
    }
    // Any data restarts the idle timer, while the whole-answer timer keeps running.
    idle_timer_->start();
    parser_.Feed(socket_->readAll());
    AfterInput();
}

void HttpTransfer::OnClosed() {
    if (finished_) {
        return;
    }
    // Bytes still buffered in the socket are parsed before the close is judged.
    parser_.Feed(socket_->readAll());
    parser_.EndOfInput();
    AfterInput();
}

void HttpTransfer::AfterInput() {
    if (!parser_.Finished()) {
        return;
    }
    // A parse failure becomes a transfer failure. Success is emitted only if Stop is the first to
    // end the transfer, never after a timer has already failed it.
    if (!parser_.Failure().isEmpty()) {
        Fail(parser_.Failure());
    } else if (Stop()) {
        Q_EMIT Finished({parser_.Body(), parser_.MediaType()});
    }
}

void HttpTransfer::Fail(const QString& why) {
    if (!Stop()) {
        return;
    }
    // Only a success answer's body is worth keeping, and not the start of one
    // that was too large to be what was asked for.
    const bool keep = parser_.IsSuccess() && !parser_.TooLarge();
    Q_EMIT Failed(HttpError(why, keep ? parser_.Body() : QByteArray()));
}

bool HttpTransfer::Stop() {
    // Returns true only on the first call; later calls from timers or socket signals get false, so
    // their ending is not reported again.
    if (std::exchange(finished_, true)) {
        return false;
    }
    connect_timer_->stop();
    idle_timer_->stop();
    answer_timer_->stop();
    if (socket_) {
        // Nothing more is read; the connection ends with the transfer.
        socket_->disconnect(this);
    }
    return true;
}

}  // namespace kavro
