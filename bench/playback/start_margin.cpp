// The start margin's trade-off, printed as a table: for each margin, the time from
// setting the address to the first sample at the sink on a paced server and on one
// that bursts, and the times the sound ran dry in the first 30 s on a steady server
// and on one whose packets arrive up to 100 ms early or late.
//   kavro_start_margin_bench [--runs N] [--seconds S] [--margins 40,60,100,150]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QStringList>

#include <gst/gst.h>

#include "player_harness.h"
#include "process_cost.h"
#include "servers.h"
#include "wait.h"

namespace kavro::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Settings {
    int runs = 7;
    int seconds = 30;
    std::vector<int> margins{40, 60, 80, 100, 150};
};

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

MediaPlayerOptions WithMargin(int margin_ms) {
    MediaPlayerOptions options;
    options.start_margin = std::chrono::milliseconds(margin_ms);
    return options;
}

Spread FirstSound(const QString& url, int margin_ms, int runs) {
    PlayerHarness harness(WithMargin(margin_ms));
    Settle(1500ms);  // the player warms its plugins at start, as the program does
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        harness.Sink().Reset();
        const auto start = Clock::now();
        harness.Player().SetUrl(url);
        if (WaitUntil([&] { return harness.Sink().FirstSound().has_value(); }, 20s)) {
            times.push_back(
                std::chrono::duration<double, std::milli>(*harness.Sink().FirstSound() - start)
                    .count());
        }
        harness.Player().Stop();
        Settle(300ms);
    }
    return SpreadOf(times);
}

// The times the sound ran dry (the player went back to buffering) after the first
// sample, over the first `seconds` of play.
Spread Gaps(const QString& url, int margin_ms, int runs, int seconds) {
    std::vector<double> gaps;
    for (int run = 0; run < runs; ++run) {
        PlayerHarness harness(WithMargin(margin_ms));
        harness.Player().SetUrl(url);
        if (!WaitUntil([&] { return harness.Sink().FirstSound().has_value(); }, 20s)) {
            continue;
        }
        const std::size_t from = harness.States().size();
        Settle(std::chrono::seconds(seconds));
        const auto& states = harness.States();
        gaps.push_back(
            static_cast<double>(std::count(states.begin() + static_cast<std::ptrdiff_t>(from),
                                           states.end(), static_cast<int>(PlayState::Buffering))));
    }
    return SpreadOf(gaps);
}

int Run(const Settings& settings) {
    StreamServer streams;
    if (!streams.Start()) {
        std::printf("could not start the servers\n");
        return 1;
    }
    std::printf(
        "Start margin: first sound (setting the address to the first sample at the sink,\n"
        "median [min-max] of %d) and gaps (times the sound ran dry in the first %d s after\n"
        "the first sample, median [min-max] of %d plays)\n\n",
        settings.runs, settings.seconds, std::max(1, settings.runs / 2));
    std::printf("%8s  %-22s %-22s %-16s %-16s\n", "margin", "first sound, paced",
                "first sound, burst", "gaps, steady", "gaps, +-100 ms");
    const auto cell = [](const Spread& spread, const char* unit) {
        return QStringLiteral("%1 %2 [%3-%4]")
            .arg(spread.median, 0, 'f', 0)
            .arg(QLatin1String(unit))
            .arg(spread.low, 0, 'f', 0)
            .arg(spread.high, 0, 'f', 0)
            .toStdString();
    };
    const int gap_runs = std::max(1, settings.runs / 2);
    for (const int margin : settings.margins) {
        const Spread paced =
            FirstSound(streams.Url(QStringLiteral("/paced")), margin, settings.runs);
        const Spread burst =
            FirstSound(streams.Url(QStringLiteral("/burst")), margin, settings.runs);
        const Spread steady =
            Gaps(streams.Url(QStringLiteral("/paced")), margin, gap_runs, settings.seconds);
        const Spread jitter =
            Gaps(streams.Url(QStringLiteral("/jittered")), margin, gap_runs, settings.seconds);
        std::printf("%5d ms  %-22s %-22s %-16s %-16s\n", margin, cell(paced, "ms").c_str(),
                    cell(burst, "ms").c_str(), cell(steady, "").c_str(), cell(jitter, "").c_str());
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace
}  // namespace kavro::test

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    const QStringList arguments = QCoreApplication::arguments();
    kavro::test::Settings settings;
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--runs")) {
            settings.runs = std::max(1, arguments[i + 1].toInt());
        } else if (arguments[i] == QLatin1String("--seconds")) {
            settings.seconds = std::max(5, arguments[i + 1].toInt());
        } else if (arguments[i] == QLatin1String("--margins")) {
            settings.margins.clear();
            for (const QString& margin : arguments[i + 1].split(QLatin1Char(','))) {
                if (margin.toInt() > 0) {
                    settings.margins.push_back(margin.toInt());
                }
            }
        }
    }
    return kavro::test::Run(settings);
}
