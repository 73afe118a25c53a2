// A real nginx on a free loopback port, serving one folder, for as long as the
// object lives. It runs in the foreground as a child that dies with the test.
#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

namespace kavro::test {

// A certificate and its key, as PEM files, for a server that speaks TLS.
struct NginxTls {
    QString certificate;
    QString key;
};

class NginxServer {
public:
    // Serves the files of `root`; `extra_locations` is added to the server block.
    // With `tls` it answers https only.
    explicit NginxServer(const QString& root, const QByteArray& extra_locations = {},
                         std::optional<NginxTls> tls = std::nullopt);
    ~NginxServer();

    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Empty when nginx did not start; Log() tells why.
    bool IsRunning() const { return port_ != 0; }
    quint16 Port() const { return port_; }
    QUrl Url(const QString& path) const;
    QString Log() const;

private:
    bool TryStart(quint16 port, const QString& root, const QByteArray& extra_locations);
    void Stop();

    std::optional<NginxTls> tls_;
    QTemporaryDir prefix_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
};

}  // namespace kavro::test
