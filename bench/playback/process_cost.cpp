/*
 * Measures a player process from outside through /proc: CostOnce starts it, waits out 5 s of
 * start-up, takes two SampleProcess readings a measured span apart, then kills it.
 * WithFakeSoundCard lets the measured engine play at real pace without sound hardware.
 */
#include "process_cost.h"

#include <unistd.h>

#include <QFile>
#include <QProcess>

#include <gst/gst.h>

#include "wait.h"

namespace kavro::test {

using namespace std::chrono_literals;

void Settle(std::chrono::milliseconds time) {
    WaitUntil([] { return false; }, time);
}

std::optional<ProcessSample> SampleProcess(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray text = stat.readAll();
    // Fields are taken after the last ')' because the command name in parentheses may hold spaces;
    // skipping ") " makes index 0 the state field, so indices 11 and 12 are the line's 14th and
    // 15th fields.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return std::nullopt;
    }
    ProcessSample sample;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    sample.cpu_seconds = (fields[11].toDouble() + fields[12].toDouble()) / ticks;  // utime, stime
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            sample.peak_rss_kb = line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return sample;
}

std::optional<Cost> CostOnce(const QString& program, const QStringList& arguments, int seconds) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(10000)) {
        return std::nullopt;
    }
    Settle(5s);
    const auto first = SampleProcess(process.processId());
    const auto from = std::chrono::steady_clock::now();
    Settle(std::chrono::seconds(seconds));
    const auto last = SampleProcess(process.processId());
    // Wall time runs from after the first reading: 3 CPU s over 20 s gives 9 CPU s per minute.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    // Killed before the readings are checked, so a failed reading never leaves the process
    // running.
    process.kill();
    process.waitForFinished(5000);
    if (!first || !last) {
        return std::nullopt;
    }
    return Cost{(last->cpu_seconds - first->cpu_seconds) / wall * 60.0, last->peak_rss_kb / 1024.0};
}

MediaPlayerOptions WithFakeSoundCard() {
    MediaPlayerOptions options;
    options.make_audio_sink = [] {
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", TRUE, nullptr);
        return sink;
    };
    return options;
}

}  // namespace kavro::test
