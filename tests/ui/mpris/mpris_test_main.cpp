// main() of the media-controls tests: a private session bus first, then the
// program's Application on the offscreen platform with message boxes recorded,
// as the other UI tests have it.
#include <cstdio>
#include <optional>

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "desktop/application.h"
#include "recording_message_boxes.h"
#include "session_bus.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale::c());
    ::testing::InitGoogleTest(&argc, argv);
    // The strip keeps the songs it hears in the user's state folder: tests keep
    // theirs in a folder of their own.
    const QTemporaryDir state_home;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state_home.path()));

    // Listing the tests needs no bus. Qt reads the address when it first
    // connects, so it is set before the Application exists.
    std::optional<kavro::test::PrivateSessionBus> bus;
    if (!GTEST_FLAG_GET(list_tests)) {
        bus.emplace();
        if (bus->Address().isEmpty()) {
            std::fprintf(stderr, "cannot start a session bus for the test\n");
            return 1;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->Address());
    }

    kavro::Application app(argc, argv);
    app.SetTitle(QStringLiteral("Kavro Radio"));
    kavro::test::InstallRecorder();
    return RUN_ALL_TESTS();
}
