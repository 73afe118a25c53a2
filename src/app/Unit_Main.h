// The main window: the 264 x 20 strip. Owns the player, the station-list download
// and the picker's lifetime wiring; UI thread only.
#pragma once

#include <QUrl>
#include <QWidget>

#include "platform/http_client.h"

namespace kavro {

class PlayerControl;
class TfrmSelectBrodcast;

class TfrmMain : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kClientSize{264, 20};

    // Creates the window, then the hidden station picker.
    TfrmMain(PlayerControl& player, QUrl station_list_address, HttpClient http = HttpClient());

    // Handlers, named after the event they handle.
    void FormCreate();
    void FormActivate();
    void FormClose();

    // The close operation: FormClose, then the quit request.
    void CloseWindow();

    PlayerControl& mp;
    TfrmSelectBrodcast* frmSelectBrodcast = nullptr;

    bool Activated() const { return activated_; }

Q_SIGNALS:
    // The first activation's work is done (tests and the start-up figure wait on it).
    void ActivationHandled();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SyncVolume();

    QUrl station_list_address_;
    HttpClient http_;
    bool shown_once_ = false;
    bool activated_ = false;
};

}  // namespace kavro
