// A real nginx on a free loopback port, serving one folder, for as long as the
// object lives. It runs in the foreground as a child that dies with the test.
#pragma once

#include <memory>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

namespace kavro::test {

class NginxServer {
public:
    // Serves the files of `root`; `extra_locations` is added to the server block.
    explicit NginxServer(const QString& root, const QByteArray& extra_locations = {});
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

    QTemporaryDir prefix_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
};

}  // namespace kavro::test
