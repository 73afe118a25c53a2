// Records every element GStreamer makes in this process while it lives, from
// GStreamer's own log of element creation, so tests and benchmarks can tell
// whether the player ever built a video or picture branch.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <gst/gst.h>

namespace kavro::test {

class ElementWatch {
public:
    ElementWatch();
    ~ElementWatch();
    ElementWatch(const ElementWatch&) = delete;
    ElementWatch& operator=(const ElementWatch&) = delete;

    // The factory names made so far, in order.
    std::vector<std::string> Made() const;
    // Those whose class names video or pictures (decoders, parsers, sinks).
    std::vector<std::string> VisualMade() const;

private:
    static void OnLog(GstDebugCategory* category, GstDebugLevel level, const gchar* file,
                      const gchar* function, gint line, GObject* object, GstDebugMessage* message,
                      gpointer data);

    mutable std::mutex mutex_;
    std::vector<std::string> made_;
    GstDebugLevel old_level_ = GST_LEVEL_NONE;
    bool quiet_ = false;
};

}  // namespace kavro::test
