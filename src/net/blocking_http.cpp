/*
 * Wraps the asynchronous HttpTransfer in calls that block. Fetch starts a transfer, runs a local
 * event loop until the transfer signals its end, then returns the answer or throws the HttpError.
 * ReadStationList reads non-web addresses locally and fetches web ones, turning a download error
 * into a station-list error.
 */
#include "net/blocking_http.h"

#include <optional>

#include <QEventLoop>

#include "net/station_list_source.h"

namespace kavro {

QByteArray HttpClient::Get(const QUrl& address) const {
    return Fetch(address).body;
}

HttpAnswer HttpClient::Fetch(const QUrl& address) const {
    HttpTransfer transfer(address, settings_);
    QEventLoop loop;
    std::optional<HttpAnswer> answer;
    std::optional<HttpError> failure;
    // Both handlers quit the same local loop, so exec returns on whichever ending arrives first.
    QObject::connect(&transfer, &HttpTransfer::Finished, &loop, [&](const HttpAnswer& got) {
        answer = got;
        loop.quit();
    });
    QObject::connect(&transfer, &HttpTransfer::Failed, &loop, [&](const HttpError& error) {
        failure = error;
        loop.quit();
    });
    transfer.Start();
    loop.exec();
    if (failure) {
        throw *failure;
    }
    return std::move(*answer);
}

QByteArray ReadStationList(const QUrl& address, const HttpClient& http) {
    if (!IsWebStationList(address)) {
        // Local lists are read under the same body limit as a download.
        return ReadLocalStationList(address, http.Settings().max_body);
    }
    HttpAnswer answer;
    try {
        answer = http.Fetch(address);
    } catch (const HttpError& error) {
        throw StationListDownloadError(address, error);
    }
    return StationListFromAnswer(address, std::move(answer));
}

}  // namespace kavro
