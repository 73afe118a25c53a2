/*
 * Runs one GET through a QNetworkAccessManager made for the call, spinning a local QEventLoop
 * until the reply finishes, so the caller blocks while the thread's events still run. A connect
 * timer is stopped by requestSent or by the first headers. metaDataChanged records the status and
 * aborts on a header line that is too long or a status outside 2xx, and readyRead gathers the body
 * only while nothing has failed. After the loop any failure becomes an HttpError, which carries
 * the body only for a 2xx answer.
 */
#include "platform/http_client.h"

#include <algorithm>
#include <memory>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace kavro {

namespace {

bool IsSuccess(int status) {
    return status >= 200 && status <= 299;
}

// Qt joins repeated header fields, so the longest single line is estimated per
// field as "Name: value".
qsizetype LongestHeaderLine(const QNetworkReply& reply) {
    qsizetype longest = 0;
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        for (const QByteArray& part : value.split('\n')) {
            longest = std::max(longest, name.size() + 2 + part.size());
        }
    }
    return longest;
}

}  // namespace

QByteArray HttpClient::Get(const QUrl& address) const {
    QNetworkAccessManager manager;
    // No proxy is used: the request goes straight to the server.
    manager.setProxy(QNetworkProxy::NoProxy);
    // The reply is owned by the unique_ptr below; declared after the manager, it is destroyed
    // before it.
    manager.setAutoDeleteReplies(false);

    QNetworkRequest request(address);
    // A redirect arrives as a 3xx status and fails like any other non-2xx answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Every call asks the server; no cached answer is used.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Content-Type", settings_.content_type);
    request.setRawHeader("Accept", settings_.accept);
    request.setRawHeader("User-Agent", settings_.user_agent);

    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QByteArray body;
    QString failure;
    int status = 0;

    QEventLoop loop;
    QTimer connect_timer;
    connect_timer.setSingleShot(true);
    connect_timer.setInterval(settings_.connect_timeout);

    // Only the first reason is kept; abort ends the reply, whose finished signal then ends the
    // loop.
    auto fail = [&](const QString& why) {
        if (failure.isEmpty()) {
            failure = why;
        }
        reply->abort();
    };
    QObject::connect(&connect_timer, &QTimer::timeout, &loop, [&] {
        fail(QStringLiteral("No connection to %1 within %2 s")
                 .arg(address.host())
                 .arg(std::chrono::duration_cast<std::chrono::seconds>(settings_.connect_timeout)
                          .count()));
    });
    // Once the request is on the wire the connection stands; reading has no limit.
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &connect_timer, &QTimer::stop);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        connect_timer.stop();
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (LongestHeaderLine(*reply) > settings_.max_header_line) {
            fail(QStringLiteral("A header line of the answer is longer than %1 characters")
                     .arg(settings_.max_header_line));
        } else if (!IsSuccess(status)) {
            fail(QStringLiteral("HTTP %1 %2")
                     .arg(status)
                     .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        // Bytes of an answer that already failed, or that is not a 2xx, are never gathered.
        if (failure.isEmpty() && IsSuccess(status)) {
            body += reply->readAll();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    connect_timer.start();
    // A reply already finished would never signal again, and the loop would wait for good.
    if (!reply->isFinished()) {
        loop.exec();
    }
    if (failure.isEmpty() && IsSuccess(status)) {
        // Picks up bytes that came with the finished signal and were never read.
        body += reply->readAll();
    }
    // An aborted reply has an error too, but the first reason set above is kept in place of the
    // generic text.
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError) {
        failure = reply->errorString();
    }
    // A status of 0 with no error means no HTTP answer was seen at all.
    if (failure.isEmpty() && !IsSuccess(status)) {
        failure = QStringLiteral("No HTTP answer from %1").arg(address.toDisplayString());
    }
    if (!failure.isEmpty()) {
        throw HttpError(failure, IsSuccess(status) ? body : QByteArray());
    }
    return body;
}

}  // namespace kavro
