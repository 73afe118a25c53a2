// Downloads that wait for their answer, for the command-line tool and the tests:
// each runs an event loop of its own until the transfer ends. The player never
// waits; it uses HttpTransfer and StationListReader.
#pragma once

#include <QByteArray>
#include <QUrl>

#include "net/http_client.h"

namespace kavro {

class HttpClient {
public:
    explicit HttpClient(HttpSettings settings = {}) : settings_(std::move(settings)) {}

    const HttpSettings& Settings() const { return settings_; }

    // The answer of an HttpTransfer; its failure throws HttpError.
    QByteArray Get(const QUrl& address) const;
    HttpAnswer Fetch(const QUrl& address) const;

private:
    HttpSettings settings_;
};

// The list's bytes as StationListReader reads them. Throws StationListError.
QByteArray ReadStationList(const QUrl& address, const HttpClient& http);

}  // namespace kavro
