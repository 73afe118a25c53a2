/*
 * Runs a real nginx as a foreground child process on a loopback port and stops it when the object
 * is destroyed. The constructor probes for a free port and hands it to TryStart. TryStart writes a
 * configuration into the temporary prefix folder, launches nginx on it, and polls the port until
 * it accepts a connection or the process exits. port_ stays 0 unless a start succeeded, so it
 * serves as the running flag. Stop runs before every attempt and in the destructor, so at most one
 * process exists at a time, and Log reads the error log nginx writes into that same prefix.
 */
#include "nginx_server.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace kavro::test {

namespace {

// Binding port 0 lets the kernel choose a free port, which is released when probe goes out of
// scope. The port is free only at that moment. Returns 0 if listening fails.
quint16 FreeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return probe.serverPort();
}

// Searches PATH first, then /usr/sbin, which an ordinary user's PATH may lack. An empty result
// makes the start in TryStart fail.
QString NginxProgram() {
    QString program = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (program.isEmpty()) {
        program =
            QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    }
    return program;
}

}  // namespace

NginxServer::NginxServer(const QString& root, const QByteArray& extra_locations,
                         std::optional<NginxTls> tls)
    : tls_(std::move(tls)) {
    // Another process may take the probed port before nginx binds it: try a few.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        // A zero from the probe skips this attempt without calling TryStart, but it still uses up
        // one of the five attempts.
        const quint16 port = FreeLoopbackPort();
        if (port != 0 && TryStart(port, root, extra_locations)) {
            port_ = port;
        }
    }
}

NginxServer::~NginxServer() {
    Stop();
}

// The host is the same literal address that the configuration's listen directive binds. The scheme
// follows tls_, as the configuration does.
QUrl NginxServer::Url(const QString& path) const {
    QUrl url;
    url.setScheme(tls_ ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port_);
    url.setPath(path);
    return url;
}

QString NginxServer::Log() const {
    QFile log(prefix_.filePath(QStringLiteral("error.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

bool NginxServer::TryStart(quint16 port, const QString& root, const QByteArray& extra_locations) {
    Stop();
    // The prefix folder holds everything nginx writes: the configuration, the pid file, the error
    // log and the temp folders. encodeName gives the path in the file system's encoding for the
    // config text.
    const QByteArray prefix = QFile::encodeName(prefix_.path());
    // The temp paths written below all lie inside tmp, so that folder has to exist before nginx
    // reads them.
    QDir(prefix_.path()).mkpath(QStringLiteral("tmp"));
    QByteArray config;
    // One foreground process with no master means the QProcess is nginx itself. terminate and kill
    // therefore reach the server, and so does the parent-death signal.
    config += "daemon off;\nmaster_process off;\nworker_processes 1;\n";
    config += "error_log " + prefix + "/error.log warn;\n";
    config += "pid " + prefix + "/nginx.pid;\n";
    config += "events { worker_connections 64; }\n";
    config += "http {\n  access_log off;\n  default_type application/octet-stream;\n";
    // Each temp path points into the prefix, so nginx's scratch files stay inside the temporary
    // folder.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        config += QByteArray("  ") + kind + "_temp_path " + prefix + "/tmp/" + kind + ";\n";
    }
    config += "  server {\n    listen 127.0.0.1:" + QByteArray::number(port) +
              (tls_ ? " ssl" : "") + ";\n";
    if (tls_) {
        config += "    ssl_certificate " + QFile::encodeName(tls_->certificate) + ";\n";
        config += "    ssl_certificate_key " + QFile::encodeName(tls_->key) + ";\n";
    }
    config += "    root " + QFile::encodeName(root) + ";\n";
    // Inserted verbatim inside the server block, so it must consist of complete directives, such
    // as location blocks.
    config += extra_locations;
    config += "  }\n}\n";
    QFile file(prefix_.filePath(QStringLiteral("nginx.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        return false;
    }
    file.close();

    process_ = std::make_unique<QProcess>();
    // nginx's stderr is passed straight through to the test's stderr.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server must not outlive a test that crashes.
    process_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // -p sets the prefix, -e sets the error log used before the configuration is read, and -c
    // names the configuration just written.
    process_->start(NginxProgram(), {QStringLiteral("-p"), prefix_.path(), QStringLiteral("-e"),
                                     prefix_.filePath(QStringLiteral("error.log")),
                                     QStringLiteral("-c"), file.fileName()});
    if (!process_->waitForStarted(5000)) {
        return false;
    }
    // Being started means only that the process exists, since binding can still fail. So the port
    // is probed until it accepts a connection, for up to 10 seconds.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (process_->state() != QProcess::Running) {
            return false;  // the port was taken, or the configuration is wrong
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200)) {
            return true;
        }
        // Waits up to 50 ms between probes and returns early if nginx exits, which the state check
        // then catches.
        process_->waitForFinished(50);
    }
    return false;
}

// Asks nginx to terminate and kills it after 5 seconds if it has not finished. Resetting the
// pointer lets the next TryStart begin with a new QProcess. port_ is left untouched here.
void NginxServer::Stop() {
    if (!process_) {
        return;
    }
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    process_.reset();
}

}  // namespace kavro::test
