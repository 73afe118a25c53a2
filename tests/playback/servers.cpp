/*
 * Starts and controls the helper servers the tests play from as child processes. ChildProcess
 * wraps QProcess with a parent-death SIGKILL and adds SIGSTOP/SIGCONT pausing; StreamServer and
 * DemoServer each own one. Both servers report readiness by writing a line to a file in their
 * temporary folder, which WaitForReadyFile polls for. StreamServer reads its port from that line,
 * and DemoServer reads its base URL. ToneMp3 builds the default audio once per process with
 * ffmpeg.
 */
#include "servers.h"

#include <csignal>

#include <sys/prctl.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>

#include "wait.h"

#ifndef KAVRO_SOURCE_DIR
#error "KAVRO_SOURCE_DIR must name the source tree"
#endif

namespace kavro::test {

ChildProcess::ChildProcess(QString program, QStringList arguments)
    : program_(std::move(program)), arguments_(std::move(arguments)) {}

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::Start() {
    process_ = std::make_unique<QProcess>();
    process_->setProgram(program_);
    process_->setArguments(arguments_);
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs in the child between fork and exec, so the kernel kills the child when this process
    // dies.
    process_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_->start();
    // False when the program cannot be started within 10 s, for example when it is missing.
    return process_->waitForStarted(10000);
}

void ChildProcess::Stop() {
    if (!Running()) {
        // Drops an already ended QProcess so a later Start begins fresh.
        process_.reset();
        return;
    }
    // A stopped process does not act on SIGTERM until continued, so Resume must come first.
    Resume();
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        Kill();
    }
    process_.reset();
}

void ChildProcess::Kill() {
    if (Running()) {
        process_->kill();
        // Waits so the process is reaped and Running turns false.
        process_->waitForFinished(5000);
    }
}

void ChildProcess::Pause() {
    if (Running()) {
        ::kill(static_cast<pid_t>(process_->processId()), SIGSTOP);
    }
}

void ChildProcess::Resume() {
    if (Running()) {
        ::kill(static_cast<pid_t>(process_->processId()), SIGCONT);
    }
}

bool ChildProcess::Running() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

std::optional<QString> WaitForReadyFile(const QString& path, std::chrono::milliseconds deadline) {
    QString line;
    const bool ready = WaitUntil(
        [&] {
            // The file is reopened on each poll; an existing file whose first line is still blank
            // keeps the wait going.
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                return false;
            }
            line = QString::fromUtf8(file.readLine()).trimmed();
            return !line.isEmpty();
        },
        deadline);
    return ready ? std::optional<QString>(line) : std::nullopt;
}

QString SourceDir() {
    return QStringLiteral(KAVRO_SOURCE_DIR);
}

QString PythonPath() {
    // Debian's own interpreter, not whatever else is first on PATH.
    const QString system = QStringLiteral("/usr/bin/python3");
    // Falls back to whatever `python3` is found on PATH.
    return QFileInfo::exists(system) ? system : QStringLiteral("python3");
}

int RefusedPort() {
    QTcpServer server;
    // Port 0 lets the system pick a free port, which is reported and then released when `server`
    // is destroyed at return.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();  // closed again when `server` goes
}

QString ToneMp3() {
    // Function-local statics: built once on the first call, and the folder and file last until the
    // process exits.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("tone.mp3"));
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ffmpeg.start(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=44100:d=10"),
             QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
             QStringLiteral("128k"), QStringLiteral("-write_xing"), QStringLiteral("0"),
             QStringLiteral("-id3v2_version"), QStringLiteral("0"), QStringLiteral("-write_id3v1"),
             QStringLiteral("0"), QStringLiteral("-y"), file});
        // Flags above keep the output to bare MP3 frames, with no Xing header and no ID3 tags.
        ffmpeg.waitForFinished(60000);
        return file;
    }();
    return path;
}

StreamServer::StreamServer(QStringList arguments, QString audio)
    : arguments_(std::move(arguments)), audio_(std::move(audio)) {}

bool StreamServer::Start() {
    return Launch(0);
}

bool StreamServer::Restart() {
    Kill();
    // Passes the port already handed out, so URLs built before the restart still reach the new
    // process.
    return Launch(port_);
}

bool StreamServer::Launch(int port) {
    // The name carries the port, so a restart waits on a file separate from the first start's
    // `ready-0`.
    const QString ready = dir_.filePath(QStringLiteral("ready-%1").arg(port));
    // Removes a leftover file so an old line is not taken as the new process being ready.
    QFile::remove(ready);
    QStringList arguments{
        SourceDir() + QStringLiteral("/tests/fixtures/playback/stream_server.py"),
        QStringLiteral("--audio"),
        audio_,
        QStringLiteral("--port"),
        QString::number(port),
        QStringLiteral("--ready-file"),
        ready,
    };
    arguments += arguments_;
    // Replacing `process_` destroys the previous ChildProcess, whose destructor stops it.
    process_ = std::make_unique<ChildProcess>(PythonPath(), arguments);
    if (!process_->Start()) {
        return false;
    }
    const auto line = WaitForReadyFile(ready, std::chrono::seconds(20));
    if (!line) {
        return false;
    }
    // The server writes the port it bound, which with port 0 is the only way to learn it; a
    // non-number gives 0 and fails.
    port_ = line->toInt();
    return port_ > 0;
}

void StreamServer::Kill() {
    if (process_) {
        process_->Kill();
    }
}

void StreamServer::Pause() {
    if (process_) {
        process_->Pause();
    }
}

void StreamServer::Resume() {
    if (process_) {
        process_->Resume();
    }
}

QString StreamServer::Url(const QString& path) const {
    // The scheme follows whether `--tls-cert` is among the extra arguments; the host is always the
    // literal 127.0.0.1.
    const bool tls = arguments_.contains(QStringLiteral("--tls-cert"));
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port_)
        .arg(path);
}

bool DemoServer::Start() {
    const QString ready = dir_.filePath(QStringLiteral("ready"));
    const QString source = dir_.filePath(QStringLiteral("source"));
    process_ = std::make_unique<ChildProcess>(
        SourceDir() + QStringLiteral("/scripts/demo-server"),
        QStringList{QStringLiteral("--ready-file"), ready, QStringLiteral("--title-interval"),
                    QStringLiteral("4"), QStringLiteral("--source-url-file"), source});
    if (!process_->Start()) {
        return false;
    }
    const auto line = WaitForReadyFile(ready, std::chrono::seconds(60));
    // The line must end with /radio.cfg, and what precedes it becomes the base.
    if (!line || !line->endsWith(QStringLiteral("/radio.cfg"))) {
        return false;
    }
    base_ = line->chopped(static_cast<qsizetype>(QStringLiteral("/radio.cfg").size()));
    // Waited on for only one second after the ready file; without it Start fails.
    const auto source_line = WaitForReadyFile(source, std::chrono::seconds(1));
    if (!source_line) {
        return false;
    }
    source_ = *source_line;
    return true;
}

}  // namespace kavro::test
