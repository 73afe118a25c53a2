// The real servers the playback tests and benchmarks play from, each a child
// process that dies with the test: the demo Icecast (scripts/demo-server) and the
// small streaming server (tests/fixtures/playback/stream_server.py). Also the
// audio they serve, generated once per process with ffmpeg.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kavro::test {

// A process tied to this one: it gets SIGKILL when the test process ends, even
// by a crash. Output on standard error goes to ours.
class ChildProcess {
public:
    ChildProcess(QString program, QStringList arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start();
    // SIGTERM, then SIGKILL if it does not end within a few seconds.
    void Stop();
    void Kill();
    void Pause();
    void Resume();
    bool Running() const;

private:
    QString program_;
    QStringList arguments_;
    std::unique_ptr<QProcess> process_;
};

// The first line of a file once it exists and holds one; nothing on the deadline.
std::optional<QString> WaitForReadyFile(const QString& path, std::chrono::milliseconds deadline);

QString SourceDir();
QString PythonPath();

// A port on 127.0.0.1 where nothing listens.
int RefusedPort();

// Generated once per process under a temporary folder: a 440 Hz sine at
// amplitude 0.5, stereo MP3 at 128 kbit/s, 10 s.
QString ToneMp3();
constexpr double kToneAmplitude = 0.5;

class StreamServer {
public:
    // `arguments` go to stream_server.py after the audio file; with --tls-cert
    // the server speaks HTTPS and Url() says so.
    explicit StreamServer(QStringList arguments = {}, QString audio = ToneMp3());
    bool Start();
    // Starts it again on the same port after Kill.
    bool Restart();
    void Kill();
    void Pause();
    void Resume();
    int Port() const { return port_; }
    QString Url(const QString& path) const;

private:
    bool Launch(int port);

    QStringList arguments_;
    QString audio_;
    QTemporaryDir dir_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

// The demo stations: Icecast with /sine.mp3, /surf.ogg, /beep.aac and /lounge.pls.
class DemoServer {
public:
    bool Start();
    QString Url(const QString& path) const { return base_ + path; }
    // Where a source client of the test's own feeds `mount` (icecast://, with
    // the source password).
    QString SourceUrl(const QString& mount) const { return source_ + mount; }

private:
    QTemporaryDir dir_;
    QString base_;
    QString source_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace kavro::test
