// A small program around the tray icon, for the tests that drive a real tray: a
// strip window on top, the tray icon with the program's frames and hint, and a
// menu of a default show item and an exit item. Started by the test, it reports
// on standard output and takes commands on standard input, one line each.
//
// Reports:
//   ready host=<none|xembed|sni> window=<id>   up, with the tray it found
//   triggered show | triggered exit                 a menu item ran
//   clicked                                     a single click on the icon
//   menu-shown | menu-hidden                    the popup menu opened or closed
//   icon-window <id>                            answer to "icon-window" (0: none)
//   host <none|xembed|sni>                      answer to "host"
//   taskbar-hidden <0|1>                        answer to "hide-taskbar"
//   other-window <id>                           answer to "other"
//   synced                                      answer to "sync"
// Commands:
//   cycle on|off, interval <ms>, hint <text>, hide-taskbar, icon-window, host, quit
//   other         shows and activates a second window, taking the focus from the strip
//   to-tray       minimises the strip, then hides it
//   show-again    hides, shows and restores the strip in one handler
//   show-at-0     moves the strip to (0, 0) and shows it, leaving its state alone
//   sync          answers once the work queued so far is done and the X server has
//                 seen every request made by then
#include <cstdio>
#include <cstdlib>

#include <unistd.h>
#include <xcb/xcb.h>

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QMenu>
#include <QSocketNotifier>
#include <QWidget>

#include "desktop/tray_icon.h"

namespace {

void Report(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString HostName(kavro::TrayHost host) {
    switch (host) {
        case kavro::TrayHost::XEmbed:
            return QStringLiteral("xembed");
        case kavro::TrayHost::StatusNotifierItem:
            return QStringLiteral("sni");
        case kavro::TrayHost::None:
            break;
    }
    return QStringLiteral("none");
}

// Qt's XEmbed icon is a top-level widget of its own; its window is what the tray
// manager embeds. Only this test program looks for it.
WId IconWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys") && widget->isVisible()) {
            return widget->winId();
        }
    }
    return 0;
}

class Probe {
public:
    Probe() : tray_(window_) {
        window_.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window_.setWindowTitle(QStringLiteral("Kavro Radio"));
        window_.setFixedSize(264, 20);
        window_.move(120, 240);

        show_item_ = menu_.addAction(QStringLiteral("라디오 보이기(&V)"));
        menu_.addSeparator();
        exit_item_ = menu_.addAction(QStringLiteral("종료(&X)"));
        menu_.setDefaultAction(show_item_);
        QObject::connect(show_item_, &QAction::triggered,
                         [] { Report(QStringLiteral("triggered show")); });
        QObject::connect(exit_item_, &QAction::triggered, [] {
            Report(QStringLiteral("triggered exit"));
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        });
        QObject::connect(&menu_, &QMenu::aboutToShow, [] { Report(QStringLiteral("menu-shown")); });
        QObject::connect(&menu_, &QMenu::aboutToHide,
                         [] { Report(QStringLiteral("menu-hidden")); });

        QObject::connect(&tray_, &kavro::TrayIcon::Clicked,
                         [] { Report(QStringLiteral("clicked")); });
        tray_.SetIconList(kavro::LoadTrayFrames());
        tray_.SetHint(QStringLiteral("Kavro Radio"));
        tray_.SetPopupMenu(&menu_);

        window_.show();
        tray_.SetIconVisible(true);

        input_.setEnabled(true);
        QObject::connect(&input_, &QSocketNotifier::activated, [this] { ReadCommands(); });
        Report(QStringLiteral("ready host=%1 window=%2")
                   .arg(HostName(tray_.Host()))
                   .arg(window_.winId()));
    }

private:
    void ReadCommands() {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            // The test is gone: so are we.
            input_.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending_.append(buffer, count);
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(end));
            pending_.remove(0, end + 1);
            Run(line);
        }
    }

    void Run(const QString& line) {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString argument = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("cycle")) {
            tray_.SetCycleIcons(argument == QLatin1String("on"));
        } else if (command == QLatin1String("interval")) {
            tray_.SetCycleInterval(argument.toInt());
        } else if (command == QLatin1String("hint")) {
            tray_.SetHint(argument);
        } else if (command == QLatin1String("hide-taskbar")) {
            tray_.HideTaskbarButton();
            Report(QStringLiteral("taskbar-hidden %1").arg(tray_.TaskbarButtonHidden() ? 1 : 0));
        } else if (command == QLatin1String("icon-window")) {
            Report(QStringLiteral("icon-window %1").arg(IconWindow()));
        } else if (command == QLatin1String("host")) {
            Report(QStringLiteral("host %1").arg(HostName(tray_.Host())));
        } else if (command == QLatin1String("other")) {
            other_.setWindowTitle(QStringLiteral("other"));
            other_.setGeometry(400, 400, 200, 100);
            other_.show();
            other_.raise();
            other_.activateWindow();
            Report(QStringLiteral("other-window %1").arg(other_.winId()));
        } else if (command == QLatin1String("to-tray")) {
            window_.setWindowState(window_.windowState() | Qt::WindowMinimized);
            window_.hide();
        } else if (command == QLatin1String("show-again")) {
            window_.hide();
            window_.show();
            window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
        } else if (command == QLatin1String("show-at-0")) {
            window_.move(0, 0);
            window_.show();
        } else if (command == QLatin1String("sync")) {
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
                        xcb_connection_t* connection = x11->connection();
                        std::free(xcb_get_input_focus_reply(
                            connection, xcb_get_input_focus(connection), nullptr));
                    }
                    Report(QStringLiteral("synced"));
                },
                Qt::QueuedConnection);
        } else if (command == QLatin1String("quit")) {
            QCoreApplication::quit();
        }
    }

    QWidget window_;
    QWidget other_;
    QMenu menu_;
    QAction* show_item_ = nullptr;
    QAction* exit_item_ = nullptr;
    kavro::TrayIcon tray_;
    QSocketNotifier input_{STDIN_FILENO, QSocketNotifier::Read};
    QByteArray pending_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("kavro-tray-probe"));
    app.setQuitOnLastWindowClosed(false);
    Probe probe;
    return QApplication::exec();
}
