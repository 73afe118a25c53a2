// A sleep timer's countdown over a monotonic clock in milliseconds: how long is
// left, how much of the listener's volume still sounds while the sound fades out
// at the end, and when it has run out. Pure values, no timer of its own.
#pragma once

#include <optional>

#include <QtGlobal>

namespace kavro {

class SleepCountdown {
public:
    // The sound fades out over this last part of the count.
    static constexpr qint64 kFadeMs = 30'000;

    // Counts `minutes` from `now_ms`, in place of any count before; 0 or less
    // switches the countdown off.
    void Start(qint64 now_ms, int minutes);
    void Cancel();
    bool Running() const { return end_ms_.has_value(); }
    // The minutes it was started with; 0 while off.
    int Minutes() const { return minutes_; }

    // What is left at `now_ms`, never below 0; 0 while off.
    qint64 Remaining(qint64 now_ms) const;
    // Whether the count has reached its end. Never while off.
    bool RunOut(qint64 now_ms) const;
    // Whether the sound is fading: the last kFadeMs before the end, the end excluded.
    bool Fading(qint64 now_ms) const;
    // The listener's `volume` (0 to 100) as it plays at `now_ms`: whole until the
    // fade begins, then falling evenly with the time left to 0 at the end. The
    // player's volume curve makes even steps of it sound even.
    int FadedVolume(int volume, qint64 now_ms) const;

private:
    std::optional<qint64> end_ms_;
    int minutes_ = 0;
};

// The whole minutes shown for `remaining_ms`, rounded up: the last minute reads 1,
// and 0 only once nothing is left.
int MinutesLeft(qint64 remaining_ms);

}  // namespace kavro
