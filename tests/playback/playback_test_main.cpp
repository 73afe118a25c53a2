// main() of the playback tests: a Qt event loop for the player's notifications and
// GStreamer started once.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <gst/gst.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    // Counts the GstMessages alive, for the test that none is leaked.
    if (!qEnvironmentVariableIsSet("GST_TRACERS")) {
        qputenv("GST_TRACERS", "leaks(filters=GstMessage)");
    }
    gst_init(nullptr, nullptr);
    return RUN_ALL_TESTS();
}
