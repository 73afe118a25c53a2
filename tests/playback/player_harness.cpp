/*
 * Builds a MediaPlayer whose audio sink is the harness's own SampleSink, and records every status
 * and now-playing notification into vectors that the Wait methods poll through WaitUntil. Each
 * notification also checks which thread it arrived on, and a single one off the player's thread
 * clears the flag for good.
 */
#include "player_harness.h"

#include <algorithm>

#include <QThread>

#include "wait.h"

namespace kavro::test {

PlayerHarness::PlayerHarness(MediaPlayerOptions options) {
    // The lambda captures this, so sink_ must outlive player_. It is declared first, so it is
    // destroyed after the player.
    options.make_audio_sink = [this] { return sink_.Element(); };
    player_ = std::make_unique<MediaPlayer>(std::move(options));
    // With the player as context object, the slot runs in the player's thread (queued if emitted
    // from another) and is disconnected when the player is destroyed.
    QObject::connect(player_.get(), &PlayerControl::StatusChange, player_.get(), [this] {
        on_own_thread_ &= QThread::currentThread() == player_->thread();
        states_.push_back(static_cast<int>(player_->State()));
    });
    QObject::connect(player_.get(), &PlayerControl::NowPlayingChange, player_.get(), [this] {
        on_own_thread_ &= QThread::currentThread() == player_->thread();
        announcements_.push_back({player_->StationName(), player_->Title()});
    });
}

bool PlayerHarness::WaitForStateCount(std::size_t count, std::chrono::milliseconds deadline) {
    return WaitUntil([&] { return states_.size() >= count; }, deadline);
}

bool PlayerHarness::WaitForStateAfter(PlayState state, std::size_t after,
                                      std::chrono::milliseconds deadline) {
    return WaitUntil(
        [&] {
            // The size check keeps begin() + after inside the vector. For example, with after = 2
            // and states [1, 2], the wait answers false without searching.
            return states_.size() > after &&
                   std::find(states_.begin() + static_cast<std::ptrdiff_t>(after), states_.end(),
                             static_cast<int>(state)) != states_.end();
        },
        deadline);
}

bool PlayerHarness::WaitForSound(std::chrono::milliseconds deadline, double level) {
    // Only peaks from the last 200 ms count, so sound that was heard earlier and has since stopped
    // does not satisfy the wait.
    return WaitUntil([&] { return sink_.RecentPeak(std::chrono::milliseconds(200)) > level; },
                     deadline);
}

}  // namespace kavro::test
