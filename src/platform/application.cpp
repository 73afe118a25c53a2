#include "platform/application.h"

#include <QDialog>
#include <QTimer>

namespace kavro {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), boxes_(std::make_unique<DesktopMessageBoxes>()) {
    // The strip hides into the tray; only the quit request ends the program.
    setQuitOnLastWindowClosed(false);
}

Application::~Application() = default;

Application* Application::Instance() {
    return static_cast<Application*>(QCoreApplication::instance());
}

void Application::ReportError(const QString& message) {
    boxes_->Show(
        {title_, ErrorReportText(message), MessageIcon::Error, MessageModality::Application});
}

void Application::RequestQuit() {
    quit_requested_ = true;
    if (quit_deferrals_ > 0 || quit_scheduled_) {
        return;
    }
    quit_scheduled_ = true;
    // Queued, so the handler that asked (and whatever called it) runs to its end.
    QTimer::singleShot(0, this, &Application::TakeQuit);
}

void Application::TakeQuit() {
    // Modal dialogs close as cancelled, innermost first, before the loop ends.
    for (QWidget* modal = activeModalWidget(); modal != nullptr;) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (dialog == nullptr) {
            break;
        }
        dialog->reject();
        QWidget* next = activeModalWidget();
        modal = next == modal ? nullptr : next;
    }
    quit_requested_ = false;
    quit_scheduled_ = false;
    Q_EMIT QuitTaken();
    // Only the message loop is told to end: exit() outside it would also end
    // every nested wait started later (tests run without a message loop).
    if (in_message_loop_) {
        QCoreApplication::exit(0);
    }
}

int Application::RunMessageLoop() {
    in_message_loop_ = true;
    const int result = exec();
    in_message_loop_ = false;
    return result;
}

Application::QuitDeferral::QuitDeferral() {
    ++Instance()->quit_deferrals_;
}

Application::QuitDeferral::~QuitDeferral() {
    Application* app = Instance();
    if (--app->quit_deferrals_ == 0 && app->quit_requested_ && !app->quit_scheduled_) {
        app->RequestQuit();
    }
}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace kavro
