// A MediaPlayer playing into a SampleSink, with every state it reports recorded,
// and the waits the tests step through.
#pragma once

#include <chrono>
#include <vector>

#include <QString>

#include "playback/media_player.h"
#include "sample_sink.h"

namespace kavro::test {

struct NowPlaying {
    QString station;
    QString title;
    bool operator==(const NowPlaying&) const = default;
};

class PlayerHarness {
public:
    explicit PlayerHarness(MediaPlayerOptions options = {});

    MediaPlayer& Player() { return *player_; }
    SampleSink& Sink() { return sink_; }

    // Every state reported, in order, as integers.
    const std::vector<int>& States() const { return states_; }
    const std::vector<NowPlaying>& Announcements() const { return announcements_; }
    // Whether every notification so far came on the thread that made the player.
    bool NotifiedOnOwnThread() const { return on_own_thread_; }

    // Waits until `count` states have been reported.
    bool WaitForStateCount(std::size_t count, std::chrono::milliseconds deadline);
    // Waits until a state is reported after the first `after` ones.
    bool WaitForStateAfter(PlayState state, std::size_t after, std::chrono::milliseconds deadline);
    // Waits until samples louder than `level` arrive.
    bool WaitForSound(std::chrono::milliseconds deadline, double level = 0.01);

private:
    SampleSink sink_;
    std::unique_ptr<MediaPlayer> player_;
    std::vector<int> states_;
    std::vector<NowPlaying> announcements_;
    bool on_own_thread_ = true;
};

}  // namespace kavro::test
