/*
 * Serves one fixed HTTP answer to every connection on the loopback address. Each accepted socket
 * waits until its request headers end with a blank line, then marks itself answered and counts one
 * request. After delay_ it writes the answer and closes. Url builds the address from the port the
 * server was given.
 */
#include "test_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace kavro::test {

QByteArray HttpAnswer(int status, const QByteArray& body) {
    // Content-Length comes from the body, so a 12-byte body sends "Content-Length: 12";
    // Connection: close matches the socket being closed after the answer.
    return "HTTP/1.1 " + QByteArray::number(status) +
           " Test\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

TestHttpServer::TestHttpServer(QByteArray answer) : answer_(std::move(answer)) {
    // No port is given, so the system picks a free one; Url reads it back through serverPort.
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // Takes every pending connection, since one newConnection signal can stand for several.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // Each socket deletes itself once it is disconnected, whether the client or the answer
            // closed it.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // peek leaves the bytes in the socket, so each readyRead sees everything received
                // so far. A request counts as complete at its first blank line, and the answered
                // property stops a second answer on the same connection.
                if (!socket->property("answered").isNull() ||
                    !socket->peek(65536).contains("\r\n\r\n")) {
                    return;
                }
                socket->setProperty("answered", true);
                ++requests_;
                // The socket is the timer's context, so if it is gone before the delay ends, the
                // answer is not written.
                QTimer::singleShot(delay_, socket, [this, socket] {
                    socket->write(answer_);
                    socket->disconnectFromHost();
                });
            });
        }
    });
}

QUrl TestHttpServer::Url(const QString& path) const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // Matches the LocalHost address the server listens on.
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(server_.serverPort());
    url.setPath(path);
    return url;
}

}  // namespace kavro::test
