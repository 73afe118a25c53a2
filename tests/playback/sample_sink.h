// The tests' sound card: an appsink that takes the player's decoded samples in
// real time and keeps what the tests ask about them (when sound began, how loud
// it is now, whether it fell behind). Filled on GStreamer's streaming thread,
// read on the test's thread.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>

#include <gst/gst.h>

namespace kavro::test {

class SampleSink {
public:
    using Clock = std::chrono::steady_clock;

    SampleSink();
    ~SampleSink();
    SampleSink(const SampleSink&) = delete;
    SampleSink& operator=(const SampleSink&) = delete;

    // A new reference to the sink element, for MediaPlayerOptions::make_audio_sink.
    GstElement* Element();

    // Forgets everything seen so far.
    void Reset();

    // When the first sample louder than the silence threshold arrived.
    std::optional<Clock::time_point> FirstSound() const;
    // When the last sample louder than the silence threshold arrived.
    std::optional<Clock::time_point> LastSound() const;
    // The largest absolute sample value of the buffers that arrived within the
    // last `window`; 0 when none did.
    double RecentPeak(std::chrono::milliseconds window) const;
    // Whether a buffer louder than the silence threshold arrived after `since`.
    bool SoundSince(Clock::time_point since) const;
    // How far the sound has fallen behind real time since it began: how late the
    // buffers of the last second came, at the least, against the time their
    // position in the stream says. Thread hiccups come and go; a gap stays.
    std::chrono::milliseconds Shortfall() const;
    // Seconds of sound received.
    double SecondsReceived() const;

    static constexpr double kSilence = 1.0 / 1000;  // -60 dBFS

private:
    static GstFlowReturn OnNewSample(GstElement* sink, gpointer data);
    void Take(double peak, double seconds, std::optional<double> position);

    struct Chunk {
        Clock::time_point at;
        double peak;
        double lateness;  // seconds
    };

    GstElement* sink_ = nullptr;
    mutable std::mutex mutex_;
    std::deque<Chunk> recent_;
    std::optional<Clock::time_point> first_sound_;
    std::optional<Clock::time_point> last_sound_;
    std::optional<double> first_position_;  // stream time of the first sound
    double seconds_ = 0;
};

}  // namespace kavro::test
