#include "desktop/sleep_timer.h"

#include <utility>

#include <QDeadlineTimer>

namespace kavro {

namespace {

constexpr int kTickMs = 1000;
constexpr int kFadeTickMs = 100;

}  // namespace

SleepTimer::SleepTimer(QObject* parent) : QObject(parent) {
    connect(&timer_, &QTimer::timeout, this, &SleepTimer::Tick);
}

void SleepTimer::SetClock(std::function<qint64()> clock) {
    clock_ = std::move(clock);
}

qint64 SleepTimer::Now() const {
    // Monotonic: a change of the wall clock neither ends the count nor stretches it.
    return clock_ ? clock_() : QDeadlineTimer::current().deadline();
}

void SleepTimer::Start(int minutes) {
    countdown_.Start(Now(), minutes);
    if (!countdown_.Running()) {
        Cancel();
        return;
    }
    minutes_shown_ = MinutesLeft();
    timer_.start(kTickMs);
    Q_EMIT Changed();
}

void SleepTimer::Cancel() {
    const bool was_running = countdown_.Running() || timer_.isActive();
    countdown_.Cancel();
    timer_.stop();
    minutes_shown_ = 0;
    if (was_running) {
        Q_EMIT Changed();
    }
}

int SleepTimer::MinutesLeft() const {
    return kavro::MinutesLeft(countdown_.Remaining(Now()));
}

int SleepTimer::FadedVolume(int volume) const {
    return countdown_.FadedVolume(volume, Now());
}

void SleepTimer::Tick() {
    if (!countdown_.Running()) {
        return;
    }
    const qint64 now = Now();
    if (countdown_.RunOut(now)) {
        // The player stops while the volume is still faded; only then is the timer
        // said to be off, which gives the listener's volume back.
        countdown_.Cancel();
        timer_.stop();
        minutes_shown_ = 0;
        Q_EMIT RanOut();
        Q_EMIT Changed();
        return;
    }
    if (countdown_.Fading(now)) {
        if (timer_.interval() != kFadeTickMs) {
            timer_.start(kFadeTickMs);
        }
        Q_EMIT Faded();
    }
    if (MinutesLeft() != minutes_shown_) {
        minutes_shown_ = MinutesLeft();
        Q_EMIT Changed();
    }
}

}  // namespace kavro
