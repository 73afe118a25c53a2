#include "app/Unit_Main.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "app/window_placement.h"
#include "platform/application.h"
#include "playback/player_control.h"
#include "stations/station_list_loading.h"
#include "stations/unit_selectbrodcast.h"

namespace kavro {

TfrmMain::TfrmMain(PlayerControl& player, QUrl station_list_address, HttpClient http)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      mp(player),
      station_list_address_(std::move(station_list_address)),
      http_(std::move(http)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kavro Radio"));
    setFixedSize(kClientSize);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(198, 195, 198));
    setPalette(background);
    setAutoFillBackground(true);
    FormCreate();
    frmSelectBrodcast = new TfrmSelectBrodcast(mp, *this);
}

void TfrmMain::FormCreate() {
    // Paint through the backing store: the skin and its children reach the screen in
    // one step, never half drawn.
    setAttribute(Qt::WA_PaintOnScreen, false);
}

void TfrmMain::FormActivate() {
    // A quit asked for while the download waits takes effect once this returns.
    Application::QuitDeferral defer_quit;
    LoadStationList(station_list_address_, http_, *frmSelectBrodcast->cbBrodcastList);
    SyncVolume();
}

void TfrmMain::SyncVolume() {}

void TfrmMain::FormClose() {}

void TfrmMain::CloseWindow() {
    RunHandler([this] { FormClose(); });
    Application::Instance()->RequestQuit();
}

bool TfrmMain::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        // Out of the activation event itself: the handler re-enters the event loop.
        QMetaObject::invokeMethod(
            this,
            [this] {
                RunHandler([this] { FormActivate(); });
                Q_EMIT ActivationHandled();
            },
            Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void TfrmMain::showEvent(QShowEvent* event) {
    if (!shown_once_) {
        shown_once_ = true;
        const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
        move(CentredPosition(desktop, size()));
    }
    QWidget::showEvent(event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // The window stays on the screen until the message loop has ended.
    event->ignore();
    CloseWindow();
}

}  // namespace kavro
