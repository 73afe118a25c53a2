// What recording costs: CPU seconds per minute of the engine playing a local
// 128 kbit/s MP3 ICY stream whose title changes every 10 s, alone and while it
// records the stream to files, taking turns round after round (a shared
// machine's load wanders), each in a process of its own. Prints the median,
// min and max of each, and the bytes recorded. Run it from the build folder:
//   kavro_recording_cost [--seconds S] [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gst/gst.h>

#include "playback/media_player.h"
#include "process_cost.h"
#include "servers.h"

namespace kavro::test {
namespace {

using namespace std::chrono_literals;

qint64 BytesUnder(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        total += it.nextFileInfo().size();
    }
    return total;
}

// The engine in this process: a MediaPlayer on a clock-synchronised fake
// sound card; with a folder, it records from the moment it plays.
int PlayerChild(const QString& url, const QString& folder) {
    MediaPlayer player(WithFakeSoundCard());
    QObject::connect(&player, &PlayerControl::StatusChange, &player, [&] {
        if (!folder.isEmpty() && player.State() == PlayState::Playing && !player.Recording()) {
            player.StartRecording(folder, QStringLiteral("Bench"));
        }
    });
    player.SetUrl(url);
    return QCoreApplication::exec();
}

void Print(const char* what, std::vector<double> values, int rounds) {
    if (values.empty()) {
        std::printf("  %-40s did not run\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("  %-40s median %.3f CPU s per minute (min %.3f, max %.3f; %zu of %d rounds)\n",
                what, values[values.size() / 2], values.front(), values.back(), values.size(),
                rounds);
}

int Run(const QString& self, int seconds, int rounds) {
    std::printf(
        "Kavro Radio recording cost: the engine playing a local 128 kbit/s MP3 ICY stream\n"
        "(title changing every 10 s) into a clock-synchronised fake sound card, alone and\n"
        "recording; %d rounds of %d s each, taking turns, 5 s of start-up left out of each.\n\n",
        rounds, seconds);
    std::fflush(stdout);
    StreamServer server({QStringLiteral("--title"), QStringLiteral("One"),
                         QStringLiteral("--title"), QStringLiteral("Two"),
                         QStringLiteral("--title-interval"), QStringLiteral("10")});
    if (!server.Start()) {
        std::printf("the stream server did not start\n");
        return 1;
    }
    const QString url = server.Url(QStringLiteral("/icy"));
    std::vector<double> playing;
    std::vector<double> recording;
    std::vector<double> recorded_kb_per_minute;
    for (int round = 0; round < rounds; ++round) {
        if (const auto cost = CostOnce(self, {QStringLiteral("--child"), url}, seconds)) {
            playing.push_back(cost->cpu_per_minute);
        }
        QTemporaryDir music;
        if (const auto cost = CostOnce(
                self, {QStringLiteral("--child"), url, QStringLiteral("--record"), music.path()},
                seconds)) {
            recording.push_back(cost->cpu_per_minute);
            recorded_kb_per_minute.push_back(static_cast<double>(BytesUnder(music.path())) /
                                             1024.0 / (seconds + 5) * 60.0);
        }
    }
    Print("playing alone", playing, rounds);
    Print("playing and recording", recording, rounds);
    std::sort(recorded_kb_per_minute.begin(), recorded_kb_per_minute.end());
    if (!recorded_kb_per_minute.empty()) {
        std::printf("  %-40s median %.0f KiB per minute of the run (the stream sends 937.5)\n",
                    "recorded", recorded_kb_per_minute[recorded_kb_per_minute.size() / 2]);
    }
    std::printf(
        "\nCPU s per minute: user plus system time of the whole player process (GStreamer's\n"
        "threads and, when recording, the writer thread) over the measured seconds, scaled\n"
        "to 60 s. The difference of the medians is what recording adds.\n");
    return 0;
}

}  // namespace
}  // namespace kavro::test

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype child = arguments.indexOf(QStringLiteral("--child"));
    if (child >= 0 && child + 1 < arguments.size()) {
        const qsizetype record = arguments.indexOf(QStringLiteral("--record"));
        return kavro::test::PlayerChild(
            arguments[child + 1],
            record >= 0 && record + 1 < arguments.size() ? arguments[record + 1] : QString());
    }
    int seconds = 60;
    int rounds = 3;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--seconds")) {
            seconds = arguments[i + 1].toInt();
        } else if (arguments[i] == QStringLiteral("--rounds")) {
            rounds = arguments[i + 1].toInt();
        }
    }
    return kavro::test::Run(QCoreApplication::applicationFilePath(), std::max(seconds, 1),
                            std::max(rounds, 1));
}
