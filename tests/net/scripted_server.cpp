/*
 * Answers HTTP requests on a loopback port with scripts and keeps every accepted connection until
 * the server is destroyed. The constructor listens on a port the kernel chooses. OnNewConnection
 * takes over each pending socket and buffers its bytes until the header's blank line. It then
 * records the header and runs the script once on that socket. ResetWhenRead polls a connection
 * until the bytes written to it have been read by the client in this same process, and then aborts
 * it with a reset.
 */
#include "scripted_server.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QDir>
#include <QTimer>

namespace kavro::test {

namespace {

// The descriptor of this process's socket whose local port is `port`: the client's
// end of a loopback connection, when the client runs in the test's process.
int SocketWithLocalPort(quint16 port) {
    // Each entry in /proc/self/fd is named by a descriptor number, and names that do not parse as
    // numbers are skipped.
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files);
    for (const QString& entry : entries) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        if (!ok) {
            continue;
        }
        sockaddr_in address{};
        socklen_t size = sizeof address;
        // getsockname fails on descriptors that are not sockets, so files and pipes drop out. Only
        // IPv4 sockets bound to the given port match.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port) {
            return fd;
        }
    }
    return -1;
}

// True only when three queues are empty: Qt's own write buffer, the kernel's send queue (SIOCOUTQ,
// bytes the peer has not acknowledged), and the peer socket's receive queue (FIONREAD, bytes
// received but not yet read).
bool AllRead(QTcpSocket& client) {
    if (client.bytesToWrite() > 0) {
        return false;
    }
    int unacknowledged = 0;
    if (ioctl(static_cast<int>(client.socketDescriptor()), SIOCOUTQ, &unacknowledged) != 0 ||
        unacknowledged > 0) {
        return false;
    }
    // The server side's peer port is the client's local port, which leads to the client's own
    // descriptor in this process.
    const int peer = SocketWithLocalPort(client.peerPort());
    int unread = 0;
    // No such socket: the peer is gone or lives elsewhere; nothing more to wait for.
    return peer < 0 || (ioctl(peer, FIONREAD, &unread) == 0 && unread == 0);
}

}  // namespace

// Port 0 lets the kernel choose. If listen fails, Port() reports 0.
ScriptedServer::ScriptedServer(Script script) : script_(std::move(script)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { OnNewConnection(); });
}

QUrl ScriptedServer::Url(const QString& path) const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(Port());
    url.setPath(path);
    return url;
}

void ScriptedServer::CloseConnections() {
    for (const auto& client : clients_) {
        client->disconnectFromHost();
    }
}

void ScriptedServer::OnNewConnection() {
    while (QTcpSocket* pending = server_.nextPendingConnection()) {
        // The socket is taken out of the QTcpServer's ownership so that clients_ alone owns and
        // deletes it.
        pending->setParent(nullptr);
        clients_.emplace_back(pending);
        // The buffer is shared with the lambda, so each connection keeps its own buffer for as
        // long as the connection lives.
        auto received = std::make_shared<QByteArray>();
        QObject::connect(pending, &QIODevice::readyRead, pending, [this, pending, received] {
            // A buffer that already ends with the blank line means the script has run. Any later
            // bytes, such as a second request on the same connection, are read and dropped.
            if (received->endsWith("\r\n\r\n")) {
                pending->readAll();  // the script has run; ignore anything more
                return;
            }
            *received += pending->readAll();
            // If a read brings the header plus 10 body bytes, the buffer is cut at end + 4.
            // request_ then holds exactly the header and its blank line, and the script sees only
            // what follows.
            if (const qsizetype end = received->indexOf("\r\n\r\n"); end >= 0) {
                received->truncate(end + 4);
                request_ = *received;
                script_(*pending);
            }
        });
    }
}

// The timer is a child of the client, so it goes with the socket. It checks every 2 ms and removes
// itself once the socket is no longer connected.
void ResetWhenRead(QTcpSocket& client) {
    auto* poll = new QTimer(&client);
    poll->setInterval(2);
    QObject::connect(poll, &QTimer::timeout, &client, [&client, poll] {
        if (client.state() != QAbstractSocket::ConnectedState) {
            poll->deleteLater();
            return;
        }
        if (!AllRead(client)) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        // Linger enabled with a zero timeout makes the close send RST instead of FIN and drop any
        // unsent data, which is why AllRead must be true first.
        const linger reset{1, 0};
        setsockopt(static_cast<int>(client.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                   sizeof reset);
        client.abort();
    });
    poll->start();
}

}  // namespace kavro::test
