// Program entry: start-up and the message loop, nothing else.
#include <cstdlib>
#include <optional>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <QUrl>

#include "desktop/application.h"
#include "desktop/mpris.h"
#include "desktop/settings.h"
#include "desktop/single_instance.h"
#include "desktop/song_log.h"
#include "desktop/song_notifier.h"
#include "desktop/translations.h"
#include "desktop/tray_icon.h"
#include "kavro_config.h"
#include "net/station_list_source.h"
#include "playback/media_player.h"
#include "ui/main_window.h"
#include "ui/station_list_dialog.h"
#include "ui/station_session.h"

namespace {

// A Wayland client can neither place its window nor keep it on top, and the
// strip needs both: prefer XWayland when an X display is there.
void PreferX11OnWayland() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

// The list given with --station-list, if any. Read before the application
// exists, so that --help and --version work without a display.
std::optional<QUrl> StationListArgument(int& argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavro-radio"));
    QCoreApplication::setApplicationVersion(QLatin1String(kavro::config::kVersion));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Kavro Radio, a one-click internet-radio player."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption list_option(
        QStringLiteral("station-list"),
        QStringLiteral("Play the stations of another list: an http or https address, a file: "
                       "URL or a file's path. Without it, the list chosen from the tray menu "
                       "is played, or else the starter list."),
        QStringLiteral("URL"));
    parser.addOption(list_option);
    parser.process(app);

    if (!parser.isSet(list_option)) {
        return std::nullopt;
    }
    const QUrl address = kavro::StationListAddressFromText(parser.value(list_option));
    if (!address.isValid() || address.scheme().isEmpty()) {
        qCritical("kavro-radio: not a station-list address: %s",
                  qPrintable(parser.value(list_option)));
        std::exit(EXIT_FAILURE);
    }
    return address;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<QUrl> list_argument = StationListArgument(argc, argv);
    // One player per session: a later start shows the running strip, hands it the
    // list it was given and ends, before it opens a window or starts GStreamer.
    QString unguarded_because;
    kavro::SingleInstance instance(
        kavro::SingleInstance::PrivateRuntimeDirectory(&unguarded_because));
    switch (instance.Claim({list_argument.value_or(QUrl())})) {
        case kavro::SingleInstance::Role::Primary:
            break;
        case kavro::SingleInstance::Role::HandedOver:
            if (const QString& refusal = instance.ListRefusal(); !refusal.isEmpty()) {
                qCritical("kavro-radio: the running player kept its stations: %s",
                          qPrintable(refusal));
                return EXIT_FAILURE;
            }
            return EXIT_SUCCESS;
        case kavro::SingleInstance::Role::NoAnswer:
            qCritical(
                "kavro-radio: Kavro Radio is already running but does not answer; "
                "end it first (its lock: %s)",
                qPrintable(instance.LockPath()));
            return EXIT_FAILURE;
        case kavro::SingleInstance::Role::Alone:
            qWarning("kavro-radio: cannot make sure that only one player runs: %s",
                     qPrintable(unguarded_because));
            break;
    }
    PreferX11OnWayland();
    kavro::Application app(argc, argv);
    kavro::Application::setApplicationName(QStringLiteral("kavro-radio"));
    kavro::Application::setApplicationVersion(QLatin1String(kavro::config::kVersion));
    // Lets the desktop match the window to its menu entry and icon.
    kavro::Application::setDesktopFileName(QLatin1String(kavro::config::kAppId));
    app.SetTitle(QStringLiteral("Kavro Radio"));
    kavro::Application::setWindowIcon(kavro::LoadProgramIcon());
    // The desktop's language: Korean texts under a Korean locale, English elsewhere.
    kavro::InstallTranslations();

    const QUrl station_list = kavro::StartUpStationList(list_argument, kavro::Settings());
    kavro::MediaPlayer player;
    kavro::MainWindow main_window(player, station_list);
    // A logout or `kill` closes the strip as its close key does, with status 0.
    app.CloseOnTerminationSignals([&main_window] { main_window.CloseWindow(); });
    // The desktop's media keys and "now playing" controls; without a session bus
    // the player works all the same.
    kavro::MprisService mpris(*main_window.Session(), nullptr);
    // A bubble for each new song, while the tray's item leaves them on.
    kavro::SongNotifier song_notifier;
    QObject::connect(main_window.Songs(), &kavro::SongLog::SongStarted, &song_notifier,
                     &kavro::SongNotifier::Notify);
    instance.Listen();
    QObject::connect(&instance, &kavro::SingleInstance::Requested, &main_window,
                     [&main_window, &instance](const QUrl& requested_list, quint64 request) {
                         // As the tray's show item: also a strip put away in the tray comes back.
                         kavro::RunHandler([&] { main_window.ShowFromTray(); });
                         if (!requested_list.isEmpty()) {
                             kavro::RunHandler([&] {
                                 main_window.ReloadStationList(
                                     requested_list, [&instance, request](const QString& refusal) {
                                         instance.AnswerList(request, refusal);
                                     });
                             });
                         }
                     });
    mpris.Register();

    main_window.show();
    if (const QString missing = player.UnavailableReason(); !missing.isEmpty()) {
        // The strip stays up behind the box; Play gives the same reason later.
        qWarning("kavro-radio: %s", qPrintable(missing));
        QTimer::singleShot(0, &main_window, [&app, missing] { app.ReportError(missing); });
    }
    return app.RunMessageLoop();
}
