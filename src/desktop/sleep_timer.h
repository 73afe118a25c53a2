// The sleep timer: a SleepCountdown on the monotonic clock with the timer that
// follows it, a tick a second and ten a second while the sound fades. It says
// what changes; the window it serves sets the volume and stops the player. UI
// thread only.
#pragma once

#include <functional>

#include <QObject>
#include <QTimer>

#include "core/sleep_countdown.h"

namespace kavro {

class SleepTimer : public QObject {
    Q_OBJECT

public:
    explicit SleepTimer(QObject* parent = nullptr);

    // Replaces the monotonic clock (milliseconds); tests move time with it.
    void SetClock(std::function<qint64()> clock);

    // Counts `minutes` from now, in place of any count before; 0 switches it off.
    void Start(int minutes);
    void Cancel();
    bool Running() const { return countdown_.Running(); }
    int Minutes() const { return countdown_.Minutes(); }
    // Whether the sound is fading out now.
    bool Fading() const { return countdown_.Fading(Now()); }
    // Whole minutes left, rounded up; 0 while off.
    int MinutesLeft() const;
    // The listener's volume as it plays now (SleepCountdown::FadedVolume).
    int FadedVolume(int volume) const;

    // One step: the timer calls it; tests call it in place of waiting.
    void Tick();
    bool TimerRunning() const { return timer_.isActive(); }

Q_SIGNALS:
    // Started, switched off, or another minute shown as left.
    void Changed();
    // A step of the fade: the volume follows FadedVolume.
    void Faded();
    // The count reached its end, the sound faded to nothing; Changed follows,
    // with the timer off.
    void RanOut();

private:
    qint64 Now() const;

    std::function<qint64()> clock_;
    SleepCountdown countdown_;
    QTimer timer_;
    int minutes_shown_ = 0;
};

}  // namespace kavro
