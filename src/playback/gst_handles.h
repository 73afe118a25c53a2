// Owning handles for GLib and GStreamer references, so every path out of a
// function releases what it took.
#pragma once

#include <memory>

#include <gst/gst.h>

namespace kavro::gst {

struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct MessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct TagListUnref {
    void operator()(GstTagList* tags) const { gst_tag_list_unref(tags); }
};

using ElementPtr = std::unique_ptr<GstElement, ObjectUnref>;
using BusPtr = std::unique_ptr<GstBus, ObjectUnref>;
using PadPtr = std::unique_ptr<GstPad, ObjectUnref>;
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using CharPtr = std::unique_ptr<gchar, GFree>;
using TagListPtr = std::unique_ptr<GstTagList, TagListUnref>;

// Takes a floating reference as our own, so the handle's unref balances it.
inline ElementPtr Adopt(GstElement* element) {
    if (element != nullptr) {
        gst_object_ref_sink(element);
    }
    return ElementPtr(element);
}

}  // namespace kavro::gst
