// A one-answer HTTP server on 127.0.0.1 for UI-level tests, served from the test's
// own thread (the program's download keeps that thread's event loop running).
#pragma once

#include <chrono>

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

namespace kavro::test {

// A complete answer: status line, headers and body.
QByteArray HttpAnswer(int status, const QByteArray& body);

class TestHttpServer : public QObject {
    Q_OBJECT

public:
    explicit TestHttpServer(QByteArray answer);

    QUrl Url(const QString& path = QStringLiteral("/radio.cfg")) const;
    int Requests() const { return requests_; }
    // The answer goes out this long after the request arrived.
    void SetDelay(std::chrono::milliseconds delay) { delay_ = delay; }

private:
    QTcpServer server_;
    QByteArray answer_;
    std::chrono::milliseconds delay_{0};
    int requests_ = 0;
};

}  // namespace kavro::test
