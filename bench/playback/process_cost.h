// What a player process costs while it plays, read from /proc: the benches run
// each player in a process of its own and sample it from outside.
#pragma once

#include <chrono>
#include <optional>

#include <QString>
#include <QStringList>

#include "playback/media_player.h"

namespace kavro::test {

// Waits, handling events meanwhile.
void Settle(std::chrono::milliseconds time);

struct ProcessSample {
    double cpu_seconds = 0;  // user and system, so far
    long peak_rss_kb = 0;    // VmHWM
};

std::optional<ProcessSample> SampleProcess(qint64 pid);

struct Cost {
    double cpu_per_minute = 0;
    double peak_rss_mb = 0;
};

// Runs program with arguments, leaves its first 5 s of start-up out, and measures
// `seconds` of it: CPU seconds per minute and the peak resident memory.
std::optional<Cost> CostOnce(const QString& program, const QStringList& arguments, int seconds);

// The engine's options with a clock-synchronised fake sound card in place of the
// desktop's output: the CPU a player spends, without the sound server's share.
MediaPlayerOptions WithFakeSoundCard();

}  // namespace kavro::test
