// An in-process HTTP server on 127.0.0.1 whose answers are scripts, for the
// faults a real server will not produce on demand. It runs on the test's thread,
// served by the event loop that the download under test runs while it waits.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace kavro::test {

class ScriptedServer {
public:
    // Runs once per connection, when the request's header has arrived.
    using Script = std::function<void(QTcpSocket& client)>;

    explicit ScriptedServer(Script script);

    quint16 Port() const { return server_.serverPort(); }
    QUrl Url(const QString& path = QStringLiteral("/radio.cfg")) const;

    // The last request's header, as received (up to and with the empty line).
    const QByteArray& Request() const { return request_; }
    int Connections() const { return static_cast<int>(clients_.size()); }

    // Closes every connection from the server's side.
    void CloseConnections();

private:
    void OnNewConnection();

    Script script_;
    QTcpServer server_;
    std::vector<std::unique_ptr<QTcpSocket>> clients_;
    QByteArray request_;
};

// Waits until every byte written to `client` has been read by the program on the
// other end of the loopback connection, then resets the connection (RST, no FIN).
// A reset discards data that the receiver has not read yet, so it must wait.
void ResetWhenRead(QTcpSocket& client);

}  // namespace kavro::test
