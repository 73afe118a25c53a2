// main() of the UI-level tests: the program's Application on the offscreen
// platform, with message boxes recorded instead of shown.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "desktop/application.h"
#include "desktop/translations.h"
#include "recording_message_boxes.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale::c());
    ::testing::InitGoogleTest(&argc, argv);
    // The strip keeps the songs it hears in the user's state folder: tests keep
    // theirs in a folder of their own.
    const QTemporaryDir state_home;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state_home.path()));
    // Likewise its settings: where the strip stood, the volume, the last station.
    const QTemporaryDir config_home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_home.path()));
    kavro::Application app(argc, argv);
    app.SetTitle(QStringLiteral("Kavro Radio"));
    // As the program does: the tests that check texts run under the locale they check.
    kavro::InstallTranslations();
    kavro::test::InstallRecorder();
    return RUN_ALL_TESTS();
}
