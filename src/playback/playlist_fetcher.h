// Fetches an address that may be a playlist, for the player: its body and type,
// or word that it is a stream after all. One fetch at a time; UI thread.
#pragma once

#include <chrono>
#include <functional>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace kavro {

struct FetchResult {
    enum class Outcome {
        Body,    // the whole answer arrived: body and content_type are set
        Stream,  // an audio stream, or a server Qt's HTTP cannot read (ICY)
        Failed,  // error says why; http_status is set when the server answered
    };
    Outcome outcome = Outcome::Failed;
    QByteArray body;
    QByteArray content_type;
    QUrl final_url;  // after redirects: the base of relative entries
    QString error;
    int http_status = 0;
};

class PlaylistFetcher : public QObject {
    Q_OBJECT

public:
    explicit PlaylistFetcher(QObject* parent = nullptr);
    ~PlaylistFetcher() override;

    // Calls `done` once, later, on this thread; not after Cancel or destruction.
    void Fetch(const QUrl& url, std::chrono::milliseconds timeout,
               std::function<void(FetchResult)> done);
    void Cancel();
    // Checks HTTPS servers against the authorities of this PEM file instead of
    // the system's.
    void SetCertificateAuthorities(const QString& pem_file);

private:
    void Finish(FetchResult result);

    QNetworkAccessManager* manager_;
    QPointer<QNetworkReply> reply_;
    std::function<void(FetchResult)> done_;
    QList<QSslCertificate> authorities_;  // empty: the system's
};

}  // namespace kavro
