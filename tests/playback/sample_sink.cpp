/*
 * Captures the player's decoded audio through an appsink that plays against the clock, and records
 * what the tests query about it. GStreamer's streaming thread calls OnNewSample for each buffer;
 * it measures the peak, duration and stream running time, then hands them to Take. Take updates
 * the shared state under `mutex_`: first and last sound, seconds received, and a five-second
 * window of chunks. The const queries read that state under the same mutex from the test's thread,
 * and Reset clears all of it.
 */
#include "sample_sink.h"

#include <algorithm>
#include <cmath>

#include <gst/app/gstappsink.h>

namespace kavro::test {

namespace {

// How long chunks stay in `recent_`, so RecentPeak windows longer than this see only the last five
// seconds.
constexpr auto kKeep = std::chrono::seconds(5);

}  // namespace

SampleSink::SampleSink() {
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
    sink_ = gst_element_factory_make("appsink", nullptr);
    // Sinks the floating reference so this object owns one, balanced by the unref in the
    // destructor, and the element outlives any pipeline that drops it.
    gst_object_ref_sink(sink_);
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=F32LE,layout=interleaved");
    // Rendered against the clock, as a sound card plays: a sample arrives when it
    // would be heard.
    g_object_set(sink_, "caps", caps, "sync", TRUE, "emit-signals", TRUE, "max-buffers", 8, "drop",
                 FALSE, nullptr);
    gst_caps_unref(caps);
    g_signal_connect(sink_, "new-sample", G_CALLBACK(&SampleSink::OnNewSample), this);
}

SampleSink::~SampleSink() {
    // Disconnects before the unref because a pipeline may still hold the element, and a later
    // signal would otherwise reach a destroyed `this`.
    g_signal_handlers_disconnect_by_data(sink_, this);
    gst_object_unref(sink_);
}

GstElement* SampleSink::Element() {
    // Adds a reference for the caller, who owns it and must release it; `sink_` keeps its own.
    return GST_ELEMENT(gst_object_ref(sink_));
}

GstFlowReturn SampleSink::OnNewSample(GstElement* sink, gpointer data) {
    auto* self = static_cast<SampleSink*>(data);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (sample == nullptr) {
        // Returning OK even without a sample keeps the pipeline flowing.
        return GST_FLOW_OK;
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    const GstStructure* format = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int rate = 0;
    int channels = 0;
    gst_structure_get_int(format, "rate", &rate);
    gst_structure_get_int(format, "channels", &channels);
    GstMapInfo map;
    if (buffer != nullptr && rate > 0 && channels > 0 &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // The caps force interleaved F32LE, so the bytes are floats: 4096 bytes give 1024 values,
        // which for stereo at 44100 Hz is 512 frames, 512 / 44100 ≈ 0.0116 s.
        const auto count = map.size / sizeof(float);
        const auto* samples = reinterpret_cast<const float*>(map.data);
        double peak = 0;
        for (gsize i = 0; i < count; ++i) {
            peak = std::max(peak, static_cast<double>(std::fabs(samples[i])));
        }
        gst_buffer_unmap(buffer, &map);
        // Stays empty when the buffer has no timestamp or no segment, which turns off lateness for
        // this chunk.
        std::optional<double> position;
        // Running time goes on across the segments of chained streams.
        const GstSegment* segment = gst_sample_get_segment(sample);
        if (GST_BUFFER_PTS_IS_VALID(buffer) && segment != nullptr) {
            const guint64 running =
                gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
            if (running != GST_CLOCK_TIME_NONE) {
                position = static_cast<double>(running) / GST_SECOND;
            }
        }
        self->Take(peak, static_cast<double>(count) / channels / rate, position);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void SampleSink::Take(double peak, double seconds, std::optional<double> position) {
    // Read before taking the lock so waiting for a query does not make the chunk look late.
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    seconds_ += seconds;
    double lateness = 0;
    if (peak > kSilence) {
        if (!first_sound_) {
            first_sound_ = now;
            // Recorded only with the first sound; if that buffer had no position, lateness stays 0
            // until Reset.
            first_position_ = position;
        }
        last_sound_ = now;
    }
    // Lateness is wall time since the first sound minus stream time since it: a buffer arriving
    // 3.5 s after the first sound whose position advanced 3.0 s is 0.5 s late.
    if (first_sound_ && first_position_ && position) {
        lateness = std::chrono::duration<double>(now - *first_sound_).count() -
                   (*position - *first_position_);
    }
    recent_.push_back({now, peak, lateness});
    // Trims from the front since chunks are appended in time order.
    while (!recent_.empty() && now - recent_.front().at > kKeep) {
        recent_.pop_front();
    }
}

void SampleSink::Reset() {
    std::lock_guard lock(mutex_);
    recent_.clear();
    first_sound_.reset();
    last_sound_.reset();
    first_position_.reset();
    // Clears the running total too, so SecondsReceived counts only from here.
    seconds_ = 0;
}

std::optional<SampleSink::Clock::time_point> SampleSink::FirstSound() const {
    std::lock_guard lock(mutex_);
    return first_sound_;
}

std::optional<SampleSink::Clock::time_point> SampleSink::LastSound() const {
    std::lock_guard lock(mutex_);
    return last_sound_;
}

double SampleSink::RecentPeak(std::chrono::milliseconds window) const {
    const auto since = Clock::now() - window;
    std::lock_guard lock(mutex_);
    double peak = 0;
    for (const Chunk& chunk : recent_) {
        if (chunk.at >= since) {
            peak = std::max(peak, chunk.peak);
        }
    }
    return peak;
}

bool SampleSink::SoundSince(Clock::time_point since) const {
    std::lock_guard lock(mutex_);
    // Strict comparison: a sound exactly at `since` does not count.
    return last_sound_ && *last_sound_ > since;
}

std::chrono::milliseconds SampleSink::Shortfall() const {
    const auto since = Clock::now() - std::chrono::seconds(1);
    std::lock_guard lock(mutex_);
    std::optional<double> least;
    for (const Chunk& chunk : recent_) {
        if (chunk.at >= since) {
            // Takes the least lateness of the last second, so one late buffer does not count but a
            // lasting gap does: lateness 0.02, 0.31, 0.30 gives 20 ms.
            least = std::min(least.value_or(chunk.lateness), chunk.lateness);
        }
    }
    // No chunk in the last second, or only early ones, gives zero; the cast truncates to whole
    // milliseconds.
    const double seconds = std::max(0.0, least.value_or(0.0));
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

double SampleSink::SecondsReceived() const {
    std::lock_guard lock(mutex_);
    return seconds_;
}

}  // namespace kavro::test
