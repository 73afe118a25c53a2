/*
 * Holds one optional end time on the caller's monotonic clock, and every query derives its answer
 * from that end and the now_ms passed in.
 */
#include "core/sleep_countdown.h"

#include <algorithm>

namespace kavro {

namespace {

constexpr qint64 kMinuteMs = 60'000;

}  // namespace

void SleepCountdown::Start(qint64 now_ms, int minutes) {
    if (minutes <= 0) {
        Cancel();
        return;
    }
    minutes_ = minutes;
    end_ms_ = now_ms + minutes * kMinuteMs;
}

void SleepCountdown::Cancel() {
    end_ms_.reset();
    minutes_ = 0;
}

qint64 SleepCountdown::Remaining(qint64 now_ms) const {
    return end_ms_ ? std::max<qint64>(*end_ms_ - now_ms, 0) : 0;
}

bool SleepCountdown::RunOut(qint64 now_ms) const {
    return end_ms_ && now_ms >= *end_ms_;
}

bool SleepCountdown::Fading(qint64 now_ms) const {
    return end_ms_ && !RunOut(now_ms) && Remaining(now_ms) < kFadeMs;
}

int SleepCountdown::FadedVolume(int volume, qint64 now_ms) const {
    volume = std::clamp(volume, 0, 100);
    if (!end_ms_) {
        return volume;
    }
    // Capped at kFadeMs so the volume stays whole before the fade. For example, volume 80 with
    // 12,345 ms left gives (987,600 + 29,999) / 30,000 = 33.
    const qint64 left = std::min(Remaining(now_ms), kFadeMs);
    // Rounded up: the sound stays audible until the very end of the fade.
    return static_cast<int>((volume * left + kFadeMs - 1) / kFadeMs);
}

int MinutesLeft(qint64 remaining_ms) {
    // For example, 60,001 ms reads 2 and 60,000 reads 1.
    return remaining_ms <= 0 ? 0 : static_cast<int>((remaining_ms + kMinuteMs - 1) / kMinuteMs);
}

}  // namespace kavro
