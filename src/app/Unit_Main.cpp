#include "app/Unit_Main.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QScreen>

#include "app/status_display.h"
#include "app/window_placement.h"
#include "controls/qelTracker.h"
#include "kavro_config.h"
#include "platform/application.h"
#include "platform/hot_zone.h"
#include "platform/window_drag.h"
#include "playback/player_control.h"
#include "stations/station_list_loading.h"
#include "stations/unit_selectbrodcast.h"

namespace kavro {

// Off by default; the start-up benchmark and the desktop tests switch it on with
// QT_LOGGING_RULES="kavro.startup.info=true".
Q_LOGGING_CATEGORY(lcStartup, "kavro.startup", QtWarningMsg)

namespace {

// The skin's pictures, from the @2x set on screens of twice the density or more,
// so that they stay crisp rather than being scaled up.
QImage SkinImage(const QString& name) {
    const bool dense = qApp->devicePixelRatio() >= 2.0;
    QImage image(
        QStringLiteral(":/skin/%1%2.png").arg(name, dense ? QStringLiteral("@2x") : QString()));
    if (dense) {
        image.setDevicePixelRatio(2.0);
    }
    return image;
}

QFont StatusFont() {
    // A 9-pixel face that stays legible in the 10-pixel-high status display.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

}  // namespace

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
    // The window itself holds the keyboard focus: no child takes it.
    setFocusPolicy(Qt::StrongFocus);

    CreateChildren();
    BindEvents();
    FormCreate();
    frmSelectBrodcast = new TfrmSelectBrodcast(mp, *this);
}

void TfrmMain::CreateChildren() {
    imgMain = new QLabel(this);
    imgMain->setObjectName(QStringLiteral("imgMain"));
    imgMain->setGeometry(0, 0, 264, 20);
    imgMain->setPixmap(QPixmap::fromImage(SkinImage(QStringLiteral("skin"))));

    lbStat = new QLabel(this);
    lbStat->setObjectName(QStringLiteral("lbStat"));
    lbStat->setGeometry(177, 4, 67, 10);
    lbStat->setFont(StatusFont());
    lbStat->setAttribute(Qt::WA_TranslucentBackground);
    lbStat->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbStat->setAttribute(Qt::WA_TransparentForMouseEvents);

    BoxPlay = new HotZone(this, QStringLiteral("BoxPlay"), {11, 1, 22, 18}, Qt::PointingHandCursor,
                          QStringLiteral("재생"));
    BoxStop = new HotZone(this, QStringLiteral("BoxStop"), {34, 1, 22, 18}, Qt::PointingHandCursor,
                          QStringLiteral("정지"));
    pbEject = new HotZone(this, QStringLiteral("pbEject"), {62, 1, 22, 18}, Qt::PointingHandCursor,
                          QStringLiteral("방송 선택"));
    pbMinimize = new HotZone(this, QStringLiteral("pbMinimize"), {250, 10, 11, 5}, Qt::ArrowCursor,
                             QStringLiteral("최소화(트레이에 넣기)"));
    pbClose = new HotZone(this, QStringLiteral("pbClose"), {250, 3, 10, 5}, Qt::ArrowCursor,
                          QStringLiteral("프로그램 종료"));
    pbDrag = new HotZone(this, QStringLiteral("pbDrag"), {0, 0, 11, 20}, Qt::DragMoveCursor,
                         QStringLiteral("여기를 드래그해서 창을 이동시키십시오."));

    // The panel shows only the middle of the slider: its columns 6 to 69, rows 1 to 12.
    pnVol = new QWidget(this);
    pnVol->setObjectName(QStringLiteral("pnVol"));
    pnVol->setGeometry(108, 3, 64, 12);
    TrkVol = new TqelTracker(pnVol);
    TrkVol->setObjectName(QStringLiteral("TrkVol"));
    TrkVol->setGeometry(-6, -1, 74, 19);
    TrkVol->setCursor(Qt::PointingHandCursor);
    TrkVol->setFocusPolicy(Qt::NoFocus);
    TrkVol->SetMinimum(0);
    TrkVol->SetMaximum(100);
    TrkVol->SetValue(0);
    TrkVol->SetBackBitmap(SkinImage(QStringLiteral("volume_back")));
    TrkVol->SetThumbBitmap(SkinImage(QStringLiteral("volume_thumb")));
}

void TfrmMain::BindEvents() {
    auto bind = [this](auto* sender, auto signal, auto handler) {
        connect(sender, signal, this,
                [this, handler](auto... args) { RunHandler([&] { (this->*handler)(args...); }); });
    };
    bind(BoxPlay, &HotZone::Clicked, &TfrmMain::BoxPlayClick);
    bind(BoxStop, &HotZone::Clicked, &TfrmMain::BoxStopClick);
    bind(pbEject, &HotZone::Clicked, &TfrmMain::pbEjectClick);
    bind(pbMinimize, &HotZone::Clicked, &TfrmMain::pbMinimizeClick);
    bind(pbClose, &HotZone::Clicked, &TfrmMain::pbCloseClick);
    bind(pbDrag, &HotZone::Pressed, &TfrmMain::pbDragMouseDown);
    connect(pbDrag, &HotZone::DoubleClicked, this, [this](QPoint cursor) {
        RunHandler([this] { pbDragDblClick(); });
        // The second press of a double-click is a press on the grip as well.
        RunHandler([&] { pbDragMouseDown(Qt::LeftButton, cursor); });
    });
    drag_ = new WindowDrag(*this);
    drag_->SetCorrection([this](const QRect& proposed, QPoint cursor) {
        QRect corrected = proposed;
        RunHandler([&] { corrected = WMMoving(proposed, cursor); });
        return corrected;
    });
    connect(pbDrag, &HotZone::Dragged, this, [this](QPoint cursor) { drag_->MoveTo(cursor); });
    connect(pbDrag, &HotZone::Released, this, [this] { drag_->End(); });
    bind(&mp, &PlayerControl::StatusChange, &TfrmMain::mpStatusChange);
    bind(TrkVol, &TqelTracker::onChangedValue, &TfrmMain::TrkVolChangedValue);
}

void TfrmMain::FormCreate() {
    // Paint through the backing store: the skin and its children reach the screen in
    // one step, never half drawn.
    setAttribute(Qt::WA_PaintOnScreen, false);
}

void TfrmMain::FormActivate() {
    // A quit asked for while the download waits takes effect once this returns.
    Application::QuitDeferral defer_quit;
    QComboBox& stations = *frmSelectBrodcast->cbBrodcastList;
    try {
        LoadStationList(station_list_address_, http_, stations);
    } catch (...) {
        qCInfo(lcStartup, "station list shown: %d stations, then an error", int(stations.count()));
        throw;
    }
    qCInfo(lcStartup, "station list shown: %d stations", int(stations.count()));
    SyncVolume();
}

void TfrmMain::SyncVolume() {
    TrkVol->SetValue(mp.Volume());
}

void TfrmMain::FormClose() {}

void TfrmMain::CloseWindow() {
    RunHandler([this] { FormClose(); });
    Application::Instance()->RequestQuit();
}

void TfrmMain::FormKeyDown(int key, Qt::KeyboardModifiers) {
    switch (key) {
        case Qt::Key_Left:
            VolumeStepDown();
            break;
        case Qt::Key_Right:
            VolumeStepUp();
            break;
        case Qt::Key_Down:
            pbMinimizeClick();
            break;
        case Qt::Key_X:
            CloseWindow();
            break;
        default:
            break;
    }
}

void TfrmMain::VolumeStepDown() {
    TrkVol->SetValue(kavro::VolumeStepDown(TrkVol->Value()));
    mp.SetVolume(TrkVol->Value());
}

void TfrmMain::VolumeStepUp() {
    TrkVol->SetValue(kavro::VolumeStepUp(TrkVol->Value()));
    mp.SetVolume(TrkVol->Value());
}

void TfrmMain::TrkVolChangedValue(int) {
    mp.SetVolume(TrkVol->Value());
}

void TfrmMain::BoxPlayClick() {
    mp.Play();
}

void TfrmMain::BoxStopClick() {
    mp.Stop();
}

void TfrmMain::pbEjectClick() {
    frmSelectBrodcast->exec();
}

void TfrmMain::pbCloseClick() {
    CloseWindow();
}

void TfrmMain::pbMinimizeClick() {
    struct HideAtEnd {
        QWidget& window;
        ~HideAtEnd() { window.hide(); }
    } hide_at_end{*this};
    setWindowState(windowState() | Qt::WindowMinimized);
}

void TfrmMain::mpStatusChange() {
    if (const std::optional<QString> text = StatusText(mp.State())) {
        lbStat->setText(*text);
    }
}

void TfrmMain::pbDragMouseDown(Qt::MouseButton, QPoint cursor) {
    WMNCLButtonPress(cursor);
}

void TfrmMain::WMNCLButtonPress(QPoint cursor) {
    QScreen* primary = QGuiApplication::primaryScreen();
    const ScreenRect work_area = primary != nullptr
                                     ? ScreenRect::FromQRect(primary->availableGeometry())
                                     : drag_start.DragWorkArea;
    drag_start = BeginDrag(cursor, pos(), work_area);
    drag_->Begin(cursor);
}

QRect TfrmMain::WMMoving(const QRect& proposed, QPoint cursor) {
    return SnapMovingRect(ScreenRect::FromQRect(proposed), width(), height(),
                          drag_start.DragWorkArea, drag_start.DragOffset, cursor)
        .ToQRect();
}

void TfrmMain::pbDragDblClick() {
    Application::Instance()->Boxes().Show({QStringLiteral("KavroRadio v3"),
                                           QStringLiteral("for more information\r\n\r\nvisit : ") +
                                               QLatin1String(config::kHomePageUrl),
                                           MessageIcon::None, MessageModality::Application});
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

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    RunHandler([&] { FormKeyDown(event->key(), event->modifiers()); });
    // Not consumed: the default handling sees the key as well.
    event->ignore();
}

}  // namespace kavro
