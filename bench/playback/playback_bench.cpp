// Playback figures, printed: time to first sound on three kinds of server, gaps
// while playing, CPU and peak memory of the engine playing a 128 kbit/s MP3
// stream (beside gst-play-1.0 when installed), and recovery after a server
// restart. Medians of several runs. Run it from the build folder:
//   kavro_playback_bench [--runs N] [--cpu-seconds S] [--cpu-rounds N]
//                        [--steady-seconds S]
// The whole program's cost is measured by bench/playback/program-cost.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <gst/gst.h>

#include "player_harness.h"
#include "process_cost.h"
#include "servers.h"
#include "wait.h"

namespace kavro::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Defaults for main's options; main raises runs and rounds to at least 1 and both second counts to
// at least 5.
struct Settings {
    int runs = 7;
    int cpu_seconds = 20;
    int cpu_rounds = 5;
    int steady_seconds = 30;
};

// Keeps fractions of a millisecond, so short spans are not rounded away before the medians are
// taken.
double Ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct Summary {
    double median = 0;
    double low = 0;
    double high = 0;
    int failed = 0;
};

// Sorts the values and takes the one at size/2 as the median, which for an even count is the upper
// of the two middle values: {10, 20, 30, 40} gives 30. With no values, median, min and max stay 0
// and only the failed count is carried.
Summary Summarise(std::vector<double> values, int failed) {
    Summary summary;
    summary.failed = failed;
    if (values.empty()) {
        return summary;
    }
    std::sort(values.begin(), values.end());
    summary.median = values[values.size() / 2];
    summary.low = values.front();
    summary.high = values.back();
    return summary;
}

void Print(const char* what, const Summary& summary, const char* unit) {
    // Figures print as whole units; the ", N failed" note appears only when at least one run
    // failed.
    std::printf("  %-44s median %7.0f %s  (min %.0f, max %.0f%s)\n", what, summary.median, unit,
                summary.low, summary.high,
                summary.failed > 0
                    ? QStringLiteral(", %1 failed").arg(summary.failed).toUtf8().constData()
                    : "");
    // Flushes after each line, so each result shows as soon as it is measured, even when the
    // output is piped.
    std::fflush(stdout);
}

// From setting the address to the first sample above -60 dBFS at the sink.
Summary FirstSound(const QString& url, int runs) {
    // One harness serves every run, so the player is built once and warmed once for all of them.
    PlayerHarness harness;
    Settle(1500ms);  // the player warms its plugins at start, as the program does
    std::vector<double> times;
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        // Clears the previous run's first sound, so FirstSound() below can only report this run's.
        harness.Sink().Reset();
        const auto start = Clock::now();
        harness.Player().SetUrl(url);
        if (WaitUntil([&] { return harness.Sink().FirstSound().has_value(); }, 20s)) {
            times.push_back(Ms(*harness.Sink().FirstSound() - start));
        } else {
            ++failed;
        }
        // Stops and pauses 400 ms, so the next run starts from a stopped player.
        harness.Player().Stop();
        Settle(400ms);
    }
    return Summarise(times, failed);
}

// Plays for a while and counts the times the sound ran dry.
void Steady(const char* what, const QString& url, int seconds) {
    PlayerHarness harness;
    Settle(1000ms);
    harness.Player().SetUrl(url);
    if (!WaitUntil([&] { return harness.Sink().FirstSound().has_value(); }, 20s)) {
        std::printf("  %-44s no sound\n", what);
        return;
    }
    // Only states recorded after the first sound are counted, so the start-up itself adds nothing
    // to the gaps.
    const std::size_t from = harness.States().size();
    Settle(std::chrono::seconds(seconds));
    const auto& states = harness.States();
    const auto dry =
        std::count(states.begin() + static_cast<std::ptrdiff_t>(from), states.end(), 6);
    const double received = harness.Sink().SecondsReceived();
    std::printf(
        "  %-44s %lld gaps in %d s, %.1f s of sound received, lag behind real time %lld ms\n", what,
        static_cast<long long>(dry), seconds, received,
        static_cast<long long>(harness.Sink().Shortfall().count()));
    std::fflush(stdout);
}

// One player to be costed: the program and arguments handed to CostOnce, the CPU seconds per
// minute of each round that ran, and the highest peak RSS seen over all rounds.
struct Player {
    const char* name;
    QString program;
    QStringList arguments;
    std::vector<double> cpu;
    double peak_rss_mb = 0;
};

// CPU time on a shared machine wanders with its load: the players take turns,
// round after round, and the medians are compared.
void Costs(std::vector<Player>& players, int rounds, int seconds) {
    // Rounds run outer and players inner, so every player's samples are spread across the same
    // stretch of machine load.
    for (int round = 0; round < rounds; ++round) {
        for (Player& player : players) {
            if (const auto cost = CostOnce(player.program, player.arguments, seconds)) {
                player.cpu.push_back(cost->cpu_per_minute);
                player.peak_rss_mb = std::max(player.peak_rss_mb, cost->peak_rss_mb);
            }
        }
    }
    for (Player& player : players) {
        if (player.cpu.empty()) {
            std::printf("  %-44s did not run\n", player.name);
            continue;
        }
        // Rounds where CostOnce gave nothing are counted as failed: 5 rounds with 4 samples counts
        // 1, though only the median, min and max are printed.
        const Summary cpu = Summarise(player.cpu, rounds - static_cast<int>(player.cpu.size()));
        std::printf("  %-44s median %.2f CPU s per minute (min %.2f, max %.2f), peak RSS %.1f MB\n",
                    player.name, cpu.median, cpu.low, cpu.high, player.peak_rss_mb);
    }
    std::fflush(stdout);
}

// The engine alone: a MediaPlayer with a clock-synchronised fake sound card.
int EngineChild(const QString& url) {
    // Runs in the child process that Costs starts through main's --engine-child; its event loop
    // keeps playing until CostOnce kills the process.
    MediaPlayer player(WithFakeSoundCard());
    player.SetUrl(url);
    return QCoreApplication::exec();
}

// From a killed server's restart to the first sound after it.
Summary Recovery(const QString& path, std::chrono::milliseconds down, int runs) {
    std::vector<double> times;
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        // Every run gets a fresh server and harness, so nothing left from one run's kill and
        // restart reaches the next.
        StreamServer server;
        if (!server.Start()) {
            ++failed;
            continue;
        }
        PlayerHarness harness;
        harness.Player().SetUrl(server.Url(path));
        if (!harness.WaitForSound(20s)) {
            ++failed;
            continue;
        }
        Settle(1000ms);
        server.Kill();
        // Waits up to 5 s for the player to notice the lost server; the result is not checked, so
        // the run goes on either way.
        WaitUntil([&] { return harness.Player().State() == PlayState::Transitioning; }, 5s);
        Settle(down);
        // Cleared before the restart, so the first sound measured is the first after it, not the
        // sound from before the kill.
        harness.Sink().Reset();
        if (!server.Restart()) {
            ++failed;
            continue;
        }
        // Timing starts once Restart returns, so the server's own start-up is left outside the
        // figure.
        const auto restarted = Clock::now();
        if (WaitUntil([&] { return harness.Sink().FirstSound().has_value(); }, 30s)) {
            times.push_back(Ms(*harness.Sink().FirstSound() - restarted));
        } else {
            ++failed;
        }
    }
    return Summarise(times, failed);
}

int Run(const Settings& settings, const QString& self) {
    std::printf("Kavro Radio playback benchmarks (%d runs each, medians)\n\n", settings.runs);
    StreamServer streams;
    DemoServer icecast;
    // Both servers must start; otherwise nothing is measured and the program exits with 1.
    if (!streams.Start() || !icecast.Start()) {
        std::printf("could not start the servers\n");
        return 1;
    }
    Settle(2s);  // let Icecast's burst buffer fill

    std::printf("Time to first sound, from setting the address to the first sample at the sink:\n");
    Print("Icecast 2.4, MP3 128 kbit/s, 64 KB burst",
          FirstSound(icecast.Url(QStringLiteral("/sine.mp3")), settings.runs), "ms");
    Print("paced server, no burst",
          FirstSound(streams.Url(QStringLiteral("/paced")), settings.runs), "ms");
    Print("server with a 64 KB burst",
          FirstSound(streams.Url(QStringLiteral("/burst")), settings.runs), "ms");
    Print("ICY server (ICY 200 OK, metadata), no burst",
          FirstSound(streams.Url(QStringLiteral("/icy")), settings.runs), "ms");

    std::printf("\nSteady playback:\n");
    Steady("paced server, no burst", streams.Url(QStringLiteral("/paced")),
           settings.steady_seconds);
    Steady("Icecast MP3", icecast.Url(QStringLiteral("/sine.mp3")), settings.steady_seconds);

    std::printf(
        "\nCost of playing a 128 kbit/s MP3 stream (paced server, fake sound card,\n"
        "%d rounds of %d s, taking turns):\n",
        settings.cpu_rounds, settings.cpu_seconds);
    const QString paced = streams.Url(QStringLiteral("/paced"));
    std::vector<Player> players;
    // The engine is this same program started with --engine-child, which main sends to
    // EngineChild; the braces fill Player's fields in order, with no CPU samples yet and a peak of
    // 0.
    players.push_back(
        {"the engine (MediaPlayer)", self, {QStringLiteral("--engine-child"), paced}, {}, 0});
    const QString gst_play = QStandardPaths::findExecutable(QStringLiteral("gst-play-1.0"));
    // Without gst-play-1.0 on the search path only the engine is costed.
    if (!gst_play.isEmpty()) {
        players.push_back({"gst-play-1.0, for comparison",
                           gst_play,
                           {QStringLiteral("--audiosink=fakesink sync=true"),
                            QStringLiteral("--no-interactive"), paced},
                           {},
                           0});
    } else {
        std::printf("  gst-play-1.0 is not installed: no comparison\n");
    }
    Costs(players, settings.cpu_rounds, settings.cpu_seconds);

    std::printf("\nRecovery, from a killed server's restart to sound again:\n");
    // Recovery runs half as many times as the other benches, but never fewer than 3: 7 runs gives
    // 3, 10 gives 5.
    Print("paced server, down 2 s",
          Recovery(QStringLiteral("/paced"), 2s, std::max(3, settings.runs / 2)), "ms");
    Print("burst server, down 2 s",
          Recovery(QStringLiteral("/burst"), 2s, std::max(3, settings.runs / 2)), "ms");
    Print("burst server, down 6 s",
          Recovery(QStringLiteral("/burst"), 6s, std::max(3, settings.runs / 2)), "ms");
    return 0;
}

}  // namespace
}  // namespace kavro::test

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    const QStringList arguments = QCoreApplication::arguments();
    // Child mode needs exactly the flag and one address, as Run passes them; any other argument
    // list runs the benches.
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--engine-child")) {
        return kavro::test::EngineChild(arguments[2]);
    }
    kavro::test::Settings settings;
    // Arguments are read as name-value pairs: an unknown name skips its value too, and a last name
    // without a value is ignored. A value that is not a number reads as 0 and is raised to the
    // option's minimum.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const int value = arguments[i + 1].toInt();
        if (arguments[i] == QLatin1String("--runs")) {
            settings.runs = std::max(1, value);
        } else if (arguments[i] == QLatin1String("--cpu-seconds")) {
            settings.cpu_seconds = std::max(5, value);
        } else if (arguments[i] == QLatin1String("--cpu-rounds")) {
            settings.cpu_rounds = std::max(1, value);
        } else if (arguments[i] == QLatin1String("--steady-seconds")) {
            settings.steady_seconds = std::max(5, value);
        }
    }
    return kavro::test::Run(settings, QCoreApplication::applicationFilePath());
}
