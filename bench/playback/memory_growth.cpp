// Heap growth of the player over a long play: the engine plays the demo Icecast's
// MP3 station into the tests' sample sink for --minutes (10 by default) and
// samples the C heap in use (all malloc arenas) and the resident size every
// 10 s. Prints the samples and the growth after the first minute, per 10
// minutes; a player that keeps what GStreamer hands it grows by megabytes.
//   kavro_memory_growth [--minutes N] [--url URL]
#include <chrono>
#include <cstdio>
#include <optional>

#include <malloc.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <gst/gst.h>

#include "player_harness.h"
#include "servers.h"
#include "wait.h"

namespace kavro::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double HeapMb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double ResidentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

int Run(int minutes, QString url) {
    std::optional<DemoServer> demo;
    if (url.isEmpty()) {
        demo.emplace();
        if (!demo->Start()) {
            std::fprintf(stderr, "the demo Icecast did not start\n");
            return 1;
        }
        url = demo->Url(QStringLiteral("/sine.mp3"));
    }
    PlayerHarness harness;
    harness.Player().SetUrl(url);
    if (!harness.WaitForSound(30s)) {
        std::fprintf(stderr, "no sound from %s: %s\n", qPrintable(url),
                     qPrintable(harness.Player().LastError()));
        return 1;
    }
    std::printf("Heap growth while playing %s for %d minutes\n", qPrintable(url), minutes);
    std::printf("  %8s %10s %10s\n", "second", "heap MB", "RSS MB");
    const auto start = Clock::now();
    const auto end = start + std::chrono::minutes(minutes);
    double heap_at_one_minute = -1;
    double rss_at_one_minute = -1;
    double heap = 0;
    double rss = 0;
    for (auto next = start; next <= end; next += 10s) {
        WaitUntil([&] { return Clock::now() >= next; }, std::chrono::hours(1));
        heap = HeapMb();
        rss = ResidentMb();
        const auto second = std::chrono::duration_cast<std::chrono::seconds>(next - start).count();
        std::printf("  %8lld %10.2f %10.2f\n", static_cast<long long>(second), heap, rss);
        std::fflush(stdout);
        if (second == 60) {
            heap_at_one_minute = heap;
            rss_at_one_minute = rss;
        }
    }
    const bool played = harness.Player().State() == PlayState::Playing;
    if (heap_at_one_minute < 0 || minutes < 2) {
        std::printf("  too short for a figure: play at least 2 minutes\n");
        return 1;
    }
    const double per_ten = 10.0 / (minutes - 1);
    std::printf("  growth after the first minute per 10 minutes: heap %.3f MB, RSS %.3f MB%s\n",
                (heap - heap_at_one_minute) * per_ten, (rss - rss_at_one_minute) * per_ten,
                played ? "" : " (the stream was not playing at the end)");
    return played ? 0 : 1;
}

}  // namespace
}  // namespace kavro::test

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    int minutes = 10;
    QString url;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--minutes")) {
            minutes = arguments[i + 1].toInt();
        } else if (arguments[i] == QLatin1String("--url")) {
            url = arguments[i + 1];
        }
    }
    return kavro::test::Run(minutes, url);
}
