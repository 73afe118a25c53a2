/*
 * Fetches an address that may hold a playlist or be a live stream itself, and reports once through
 * the callback which it found. Each Fetch cancels the one before. The reply's header, data and
 * finish signals each may end the fetch through Finish, which takes the callback and then cancels,
 * so the first to report wins and the aborted reply's later signals no longer reach this object. A
 * body is delivered only when the answer completes without looking like a stream.
 */
#include "playback/playlist_fetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "core/playlist.h"
#include "net/http_identity.h"

namespace kavro {

namespace {

// Playlists are small; a longer answer that is not one is a stream.
constexpr qint64 kMaxPlaylistSize = 1024 * 1024;

// The playlist check runs before the prefix tests, so a type IsPlaylistContentType accepts is
// never a stream even when it begins with "audio/"; lowering the case first lets "Audio/MPEG"
// match too.
bool IsStreamContentType(const QByteArray& content_type) {
    const QByteArray type = content_type.toLower();
    if (IsPlaylistContentType(type)) {
        return false;
    }
    return type.startsWith("audio/") || type.startsWith("video/") ||
           type.startsWith("application/ogg") || type.startsWith("application/x-icy");
}

}  // namespace

PlaylistFetcher::PlaylistFetcher(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)) {}

PlaylistFetcher::~PlaylistFetcher() {
    Cancel();
}

void PlaylistFetcher::Fetch(const QUrl& url, std::chrono::milliseconds timeout,
                            std::function<void(FetchResult)> done) {
    Cancel();
    done_ = std::move(done);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent());
    request.setSslConfiguration(TlsConfiguration(authorities_));
    QNetworkReply* reply = manager_->get(request);
    reply_ = reply;

    // A stream never finishes, so it is reported as soon as it shows itself, and Finish aborts the
    // download; reply->url() is the address after any redirects.
    auto take_as_stream = [this, reply] {
        FetchResult result;
        result.outcome = FetchResult::Outcome::Stream;
        result.final_url = reply->url();
        Finish(std::move(result));
    };
    // Only a 2xx answer is taken early; other statuses fall through to finished, whose error text
    // names them.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, take_as_stream] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        if (status >= 200 && status < 300 && IsStreamContentType(type)) {
            take_as_stream();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, take_as_stream] {
        // More than 1 MiB waiting unread, say 1048577 bytes, means the answer is no playlist.
        if (reply->bytesAvailable() > kMaxPlaylistSize) {
            take_as_stream();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        FetchResult result;
        result.final_url = reply->url();
        result.http_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QNetworkReply::NetworkError error = reply->error();
        if (error == QNetworkReply::NoError) {
            result.outcome = FetchResult::Outcome::Body;
            result.body = reply->readAll();
            result.content_type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        } else if (result.http_status == 0 && (error == QNetworkReply::RemoteHostClosedError ||
                                               error == QNetworkReply::ProtocolFailure ||
                                               error == QNetworkReply::UnknownNetworkError)) {
            // SHOUTcast servers answer "ICY 200 OK", which Qt refuses.
            result.outcome = FetchResult::Outcome::Stream;
        } else if (result.http_status != 0) {
            const QString reason =
                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            result.error = QStringLiteral("The server answered %1 %2 for %3")
                               .arg(result.http_status)
                               .arg(reason, reply->url().toDisplayString());
        } else {
            result.error = QStringLiteral("Could not fetch %1: %2")
                               .arg(reply->url().toDisplayString(), reply->errorString());
        }
        Finish(std::move(result));
    });
}

void PlaylistFetcher::SetCertificateAuthorities(const QString& pem_file) {
    authorities_ = QSslCertificate::fromPath(pem_file, QSsl::Pem);
}

// Clearing the callback first means a cancelled fetch never reports; deleteLater rather than
// delete, since this may run inside one of the reply's own signal handlers.
void PlaylistFetcher::Cancel() {
    done_ = nullptr;
    if (reply_) {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void PlaylistFetcher::Finish(FetchResult result) {
    // Taken before Cancel clears it, and called after, so the callback may start a new Fetch on a
    // reset fetcher.
    auto done = std::move(done_);
    Cancel();
    if (done) {
        done(std::move(result));
    }
}

}  // namespace kavro
