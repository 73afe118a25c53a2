// The application object: title, quit request, default error report and the
// message-box seam. One per process, on the UI thread.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include <QApplication>
#include <QString>

class QSocketNotifier;

#include "core/error.h"
#include "desktop/message_box.h"

namespace kavro {

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* Instance();

    const QString& Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    MessageBoxes& Boxes() { return *boxes_; }
    // Tests replace the desktop boxes with a recorder.
    void SetMessageBoxes(std::unique_ptr<MessageBoxes> boxes) { boxes_ = std::move(boxes); }

    // The default error report: an error box captioned with the title.
    void ReportError(const QString& message);

    // Asks the message loop to end after the running handler. An open modal
    // dialog closes as cancelled first. A failure status, once asked for, stays
    // the loop's result whatever later requests ask.
    void RequestQuit(int exit_status = 0);
    // Runs the message loop until a quit request is taken.
    int RunMessageLoop();

    // A request that has been made and not yet taken.
    bool QuitRequested() const { return quit_requested_; }

    // From now on SIGTERM and SIGHUP (a logout, `kill`) run `close` on the UI
    // thread, between two events, instead of ending the process on the spot: the
    // program closes as its own close key closes it.
    // An empty function gives the signals back their default action.
    void CloseOnTerminationSignals(std::function<void()> close);

    // Backstop only: exceptions are caught by RunHandler, since Qt does not
    // carry them through signal emission.
    bool notify(QObject* receiver, QEvent* event) override;

Q_SIGNALS:
    // Emitted just before the message loop is told to end.
    void QuitTaken();

private:
    void TakeQuit();
    void OpenSignalPipe();

    QString title_;
    std::unique_ptr<MessageBoxes> boxes_;
    bool quit_requested_ = false;
    int exit_status_ = 0;
    bool quit_scheduled_ = false;
    bool in_message_loop_ = false;
    std::function<void()> close_on_signal_;
    // The self-pipe's end that the signal handler writes to is a global, since a
    // handler can reach nothing else; this is the end read on the UI thread.
    int signal_read_fd_ = -1;
    QSocketNotifier* signal_notifier_ = nullptr;
};

// Runs one event handler; an error escaping it goes to the default error report
// and the program goes on.
template <typename Handler>
void RunHandler(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        Application::Instance()->ReportError(MessageOf(error));
    } catch (...) {
        Application::Instance()->ReportError(QString());
    }
}

}  // namespace kavro
