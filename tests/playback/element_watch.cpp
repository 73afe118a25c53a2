/*
 * Collects the factory name of each element GStreamer creates, by reading INFO messages in the
 * element-factory debug category. The constructor raises that category to INFO and adds OnLog as a
 * log function. When GST_DEBUG is unset, it also removes the default handler so standard error
 * stays quiet. The destructor undoes these steps: it removes OnLog, restores the old threshold and
 * puts the default handler back. OnLog may run on any GStreamer thread, so it appends under the
 * same mutex that Made copies under. VisualMade filters that copy.
 */
#include "element_watch.h"

#include <cstring>

namespace kavro::test {

namespace {

constexpr const char* kCategory = "GST_ELEMENT_FACTORY";
constexpr const char* kCreating = "creating element \"";

}  // namespace

ElementWatch::ElementWatch() {
    if (GstDebugCategory* category = _gst_debug_get_category(kCategory)) {
        // The old threshold is read only if the category already exists; otherwise GST_LEVEL_NONE
        // is what the destructor restores.
        old_level_ = gst_debug_category_get_threshold(category);
    }
    // The creation log would flood standard error, unless someone asked for a log.
    quiet_ = g_getenv("GST_DEBUG") == nullptr;
    if (quiet_) {
        gst_debug_remove_log_function(gst_debug_log_default);
    }
    gst_debug_add_log_function(&ElementWatch::OnLog, this, nullptr);
    gst_debug_set_threshold_for_name(kCategory, GST_LEVEL_INFO);
}

ElementWatch::~ElementWatch() {
    gst_debug_remove_log_function_by_data(this);
    gst_debug_set_threshold_for_name(kCategory, old_level_);
    if (quiet_) {
        gst_debug_add_log_function(gst_debug_log_default, nullptr, nullptr);
    }
}

void ElementWatch::OnLog(GstDebugCategory* category, GstDebugLevel level, const gchar* /*file*/,
                         const gchar* /*function*/, gint /*line*/, GObject* /*object*/,
                         GstDebugMessage* message, gpointer data) {
    // Only messages of the watched category at exactly INFO level pass; strcmp is non-zero on a
    // mismatch.
    if (level != GST_LEVEL_INFO || std::strcmp(gst_debug_category_get_name(category), kCategory)) {
        return;
    }
    const gchar* text = gst_debug_message_get(message);
    const char* start = text != nullptr ? std::strstr(text, kCreating) : nullptr;
    if (start == nullptr) {
        return;
    }
    // For a message holding creating element "queue", start now points at the q and end at the
    // closing quote, so queue is stored.
    start += std::strlen(kCreating);
    const char* end = std::strchr(start, '"');
    if (end == nullptr) {
        return;
    }
    auto* self = static_cast<ElementWatch*>(data);
    std::lock_guard lock(self->mutex_);
    self->made_.emplace_back(start, end);
}

std::vector<std::string> ElementWatch::Made() const {
    std::lock_guard lock(mutex_);
    return made_;
}

std::vector<std::string> ElementWatch::VisualMade() const {
    std::vector<std::string> visual;
    for (const std::string& name : Made()) {
        GstElementFactory* factory = gst_element_factory_find(name.c_str());
        if (factory == nullptr) {
            continue;
        }
        const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
        if (klass != nullptr &&
            (std::strstr(klass, "Video") != nullptr || std::strstr(klass, "Image") != nullptr)) {
            visual.push_back(name);
        }
        // The factory reference taken by gst_element_factory_find is released once its class
        // string has been read.
        gst_object_unref(factory);
    }
    return visual;
}

}  // namespace kavro::test
