#include "desktop/application.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

namespace kavro {

namespace {

// The write end of the self-pipe, for the signal handler.
volatile std::sig_atomic_t signal_write_fd = -1;

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP};

extern "C" void WriteSignalToPipe(int signal_number) {
    const int saved_errno = errno;
    const char byte = static_cast<char>(signal_number);
    // Async-signal-safe: one write; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(signal_write_fd, &byte, 1);
    errno = saved_errno;
}

}  // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), boxes_(std::make_unique<DesktopMessageBoxes>()) {
    // The strip hides into the tray; only the quit request ends the program.
    setQuitOnLastWindowClosed(false);
}

Application::~Application() {
    if (signal_read_fd_ >= 0) {
        for (const int signal_number : kTerminationSignals) {
            std::signal(signal_number, SIG_DFL);
        }
        ::close(signal_write_fd);
        signal_write_fd = -1;
        ::close(signal_read_fd_);
    }
}

void Application::CloseOnTerminationSignals(std::function<void()> close) {
    close_on_signal_ = std::move(close);
    if (!close_on_signal_) {
        for (const int signal_number : kTerminationSignals) {
            std::signal(signal_number, SIG_DFL);
        }
        return;
    }
    if (signal_read_fd_ < 0) {
        OpenSignalPipe();
    }
    struct sigaction action {};
    action.sa_handler = WriteSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : kTerminationSignals) {
        ::sigaction(signal_number, &action, nullptr);
    }
}

void Application::OpenSignalPipe() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        qWarning("kavro-radio: no pipe for termination signals: %s", std::strerror(errno));
        return;
    }
    signal_write_fd = fds[0];
    signal_read_fd_ = fds[1];
    signal_notifier_ = new QSocketNotifier(signal_read_fd_, QSocketNotifier::Read, this);
    connect(signal_notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        bool signalled = false;
        while (::read(signal_read_fd_, bytes, sizeof bytes) > 0) {
            signalled = true;
        }
        if (signalled && close_on_signal_) {
            RunHandler(close_on_signal_);
        }
    });
}

Application* Application::Instance() {
    return static_cast<Application*>(QCoreApplication::instance());
}

void Application::ReportError(const QString& message) {
    boxes_->Show(
        {title_, ErrorReportText(message), MessageIcon::Error, MessageModality::Application});
}

void Application::RequestQuit(int exit_status) {
    quit_requested_ = true;
    if (exit_status != 0) {
        exit_status_ = exit_status;
    }
    if (quit_scheduled_) {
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
        QCoreApplication::exit(exit_status_);
    }
}

int Application::RunMessageLoop() {
    in_message_loop_ = true;
    const int result = exec();
    in_message_loop_ = false;
    return result;
}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace kavro
