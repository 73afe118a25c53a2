#include "app/Unit_Main.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QScreen>
#include <QTextDocument>
#include <QWindow>

#include "app/station_list_dialog.h"
#include "app/status_display.h"
#include "app/window_placement.h"
#include "controls/qelTracker.h"
#include "kavro_config.h"
#include "platform/application.h"
#include "platform/hot_zone.h"
#include "platform/settings.h"
#include "platform/tray_icon.h"
#include "platform/window_drag.h"
#include "playback/player_control.h"
#include "stations/station_list_source.h"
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
    CreateTray();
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

    BoxPlay = new HotZone(this, QStringLiteral("BoxPlay"), {11, 1, 22, 18}, Qt::PointingHandCursor,
                          tr("Play"));
    BoxStop = new HotZone(this, QStringLiteral("BoxStop"), {34, 1, 22, 18}, Qt::PointingHandCursor,
                          tr("Stop"));
    pbEject = new HotZone(this, QStringLiteral("pbEject"), {62, 1, 22, 18}, Qt::PointingHandCursor,
                          tr("Choose a station"));
    pbMinimize = new HotZone(this, QStringLiteral("pbMinimize"), {250, 10, 11, 5}, Qt::ArrowCursor,
                             tr("Minimize to the tray"));
    pbClose =
        new HotZone(this, QStringLiteral("pbClose"), {250, 3, 10, 5}, Qt::ArrowCursor, tr("Quit"));
    pbDrag = new HotZone(this, QStringLiteral("pbDrag"), {0, 0, 11, 20}, Qt::DragMoveCursor,
                         tr("Drag here to move the window."));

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

void TfrmMain::CreateTray() {
    TrayPopup = new QMenu(this);
    TrayPopup->setObjectName(QStringLiteral("TrayPopup"));
    // Every separator stays, also where two would meet.
    TrayPopup->setSeparatorsCollapsible(false);
    N1 = TrayPopup->addAction(tr("&Show Radio"));
    N1->setObjectName(QStringLiteral("N1"));
    TrayPopup->addSeparator()->setObjectName(QStringLiteral("N4"));
    N5 = TrayPopup->addAction(tr("Reset Position"));
    N5->setObjectName(QStringLiteral("N5"));
    station_list_action_ = TrayPopup->addAction(tr("Station list…"));
    station_list_action_->setObjectName(QStringLiteral("stationListAction"));
    TrayPopup->addSeparator()->setObjectName(QStringLiteral("N2"));
    HomePage1 = TrayPopup->addAction(QStringLiteral("%1 [%2]").arg(
        QString::fromUtf8(config::kAuthor), QString::fromUtf8(config::kHomePageUrl)));
    HomePage1->setObjectName(QStringLiteral("HomePage1"));
    TrayPopup->addSeparator()->setObjectName(QStringLiteral("N6"));
    N3 = TrayPopup->addAction(tr("&Quit"));
    N3->setObjectName(QStringLiteral("N3"));
    // The default item: drawn bold, and what activating the icon runs.
    TrayPopup->setDefaultAction(N1);

    CoolTrayIcon = new TrayIcon(*this);
    CoolTrayIcon->setObjectName(QStringLiteral("CoolTrayIcon"));
    CoolTrayIcon->SetIconList(LoadTrayFrames());
    CoolTrayIcon->SetIconIndex(0);
    CoolTrayIcon->SetCycleInterval(500);
    CoolTrayIcon->SetHint(QStringLiteral("Kavro Radio"));
    CoolTrayIcon->SetPopupMenu(TrayPopup);
    CoolTrayIcon->SetIconVisible(true);
}

void TfrmMain::BindEvents() {
    // Every handler runs through RunHandler; signal arguments the handler does not
    // take (QAction::triggered's checked flag) are dropped.
    auto bind = [this](auto* sender, auto signal, auto handler) {
        connect(sender, signal, this, [this, handler](auto... args) {
            RunHandler([&] {
                if constexpr (std::is_invocable_v<decltype(handler), TfrmMain*,
                                                  decltype(args)...>) {
                    (this->*handler)(args...);
                } else {
                    (this->*handler)();
                }
            });
        });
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
    bind(&mp, &PlayerControl::StatusChange, &TfrmMain::UpdateNowPlaying);
    bind(&mp, &PlayerControl::NowPlayingChange, &TfrmMain::UpdateNowPlaying);
    bind(TrkVol, &TqelTracker::onChangedValue, &TfrmMain::TrkVolChangedValue);
    bind(N1, &QAction::triggered, &TfrmMain::N1Click);
    bind(N5, &QAction::triggered, &TfrmMain::N5Click);
    bind(station_list_action_, &QAction::triggered, &TfrmMain::ChooseStationList);
    bind(HomePage1, &QAction::triggered, &TfrmMain::HomePage1Click);
    bind(N3, &QAction::triggered, &TfrmMain::N3Click);
}

void TfrmMain::FormCreate() {
    // Paint through the backing store: the skin and its children reach the screen in
    // one step, never half drawn.
    setAttribute(Qt::WA_PaintOnScreen, false);
}

void TfrmMain::FormActivate() {
    list_load_started_ = true;
    const StationListLoad load = LoadStations(station_list_address_, StationListLoadMode::StartUp);
    // Whatever the list did, the slider shows the player's volume before any
    // error about the list is reported.
    SyncVolume();
    if (!load.list_error.isEmpty()) {
        throw Error(load.list_error);
    }
}

StationListLoad TfrmMain::LoadStations(const QUrl& address, StationListLoadMode mode) {
    // A quit request ends the wait for the list at once; nothing more is shown.
    CancelToken cancel;
    Application* app = Application::Instance();
    connect(app, &Application::QuitTaken, &cancel, &CancelToken::Cancel);
    if (app->QuitRequested()) {
        cancel.Cancel();
    }
    loading_list_ = true;
    StationListLoad load;
    try {
        load = LoadStationList(address, http_, *frmSelectBrodcast->cbBrodcastList, mode, &cancel);
    } catch (...) {
        loading_list_ = false;
        throw;
    }
    loading_list_ = false;
    if (load.outcome == StationListLoad::Outcome::Shown) {
        // Local media only from a list on this computer that the user chose.
        mp.SetLocalFilesAllowed(IsLocalStationList(address));
    }
    if (load.outcome != StationListLoad::Outcome::Cancelled) {
        qCInfo(lcStartup, "station list shown: %d stations%s", load.stations_shown,
               load.list_error.isEmpty() ? "" : ", then an error");
    }
    if (pending_list_) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (const std::optional<QUrl> next = std::exchange(pending_list_, std::nullopt)) {
                    ReloadStationList(*next);
                }
            },
            Qt::QueuedConnection);
    }
    return load;
}

void TfrmMain::ReloadStationList(const QUrl& address) {
    if (!list_load_started_) {
        station_list_address_ = address;
        return;
    }
    if (loading_list_) {
        pending_list_ = address;
        return;
    }
    RunHandler([&] {
        const StationListLoad load = ShowStationList(address);
        if (!load.list_error.isEmpty()) {
            throw Error(load.list_error);
        }
    });
}

StationListLoad TfrmMain::ShowStationList(const QUrl& address) {
    const StationListLoad load = LoadStations(address, StationListLoadMode::Reload);
    if (load.outcome == StationListLoad::Outcome::Shown) {
        station_list_address_ = address;
    }
    return load;
}

void TfrmMain::ChooseStationList() {
    Settings settings;
    const QString current = settings.StationList().isEmpty()
                                ? station_list_address_.toDisplayString(QUrl::PreferLocalFile)
                                : settings.StationList();
    StationListDialog dialog(current, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const QUrl address = dialog.Address();
    if (!list_load_started_ || loading_list_) {
        // The first list is still on its way: the choice follows it.
        settings.SetStationList(address.toString());
        ReloadStationList(address);
        return;
    }
    const StationListLoad load = ShowStationList(address);
    // Only a list that could be read is kept for the next start, which would
    // otherwise end at its failure box.
    if (load.outcome == StationListLoad::Outcome::Shown) {
        settings.SetStationList(address.toString());
    }
    if (!load.list_error.isEmpty()) {
        throw Error(load.list_error);
    }
}

void TfrmMain::SyncVolume() {
    TrkVol->SetValue(mp.Volume());
}

void TfrmMain::FormClose() {
    CoolTrayIcon->HideTaskbarButton();
}

void TfrmMain::N1Click() {
    // The window ends in the normal state also when hiding or showing failed.
    struct RestoreAtEnd {
        QWidget& window;
        ~RestoreAtEnd() { window.setWindowState(window.windowState() & ~Qt::WindowMinimized); }
    } restore_at_end{*this};
    if (isVisible() && windowHandle() != nullptr &&
        (windowHandle()->windowStates() & Qt::WindowMinimized)) {
        // Iconified by the window manager (no tray, or the reset item from the
        // tray): asking for the normal state maps it again, which brings it back.
        setWindowState(windowState() & ~Qt::WindowMinimized);
    } else {
        hide();
        // Shown while still minimised, the strip would be mapped iconified and then
        // asked back at once, a request the window manager could take before the
        // map and drop. The tray's minimised state was never told to the window
        // system (pbMinimizeClick), so clearing it here asks nothing of it.
        overrideWindowState(windowState() & ~Qt::WindowMinimized);
        ForgetHiddenState(*this);
    }
    show();
    raise();
    activateWindow();
}

void TfrmMain::N5Click() {
    move(0, y());
    move(0, 0);
    // From the tray the strip becomes visible in the state it had: minimised, with
    // its taskbar button, so that the show item then restores it at the corner.
    if (isMinimized() && isHidden()) {
        // The tray's minimised state is the program's alone (pbMinimizeClick): the
        // strip is mapped, then the window manager is asked to iconify it.
        overrideWindowState(windowState() & ~Qt::WindowMinimized);
        ForgetHiddenState(*this);
        show();
        setWindowState(windowState() | Qt::WindowMinimized);
    } else if (isMinimized()) {
        showMinimized();
    } else {
        show();
    }
}

void TfrmMain::HomePage1Click() {
    // The desktop's usual way of opening a web address, never a shell command line.
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(config::kHomePageUrl)));
}

void TfrmMain::N3Click() {
    CloseWindow();
}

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
    Q_EMIT VolumeChanged(TrkVol->Value());
}

void TfrmMain::VolumeStepUp() {
    TrkVol->SetValue(kavro::VolumeStepUp(TrkVol->Value()));
    mp.SetVolume(TrkVol->Value());
    Q_EMIT VolumeChanged(TrkVol->Value());
}

void TfrmMain::SetVolumeLevel(int volume) {
    TrkVol->SetValue(std::clamp(volume, 0, 100));
    mp.SetVolume(TrkVol->Value());
    Q_EMIT VolumeChanged(TrkVol->Value());
}

void TfrmMain::UpdateNowPlaying() {
    const QString station =
        mp.StationName().isEmpty() ? frmSelectBrodcast->ChosenName() : mp.StationName();
    // Names and titles come from the list and the stream: shown as typed, never
    // as markup (a tooltip that looks like HTML would otherwise be rendered).
    const QString text = NowPlayingText(station, mp.Title(), mp.LastError());
    lbStat->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text));
}

void TfrmMain::TrkVolChangedValue(int) {
    mp.SetVolume(TrkVol->Value());
    Q_EMIT VolumeChanged(TrkVol->Value());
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
    if (!CoolTrayIcon->HostPresent()) {
        // Hidden with no tray to bring it back from, the strip would be lost for
        // good: it goes to the taskbar instead.
        showMinimized();
        return;
    }
    // Into the tray: hidden, and minimised as far as the program knows. The window
    // manager is not asked to iconify a window that is about to be withdrawn; the
    // request could arrive after the window is back and leave it iconic.
    struct HideAtEnd {
        QWidget& window;
        ~HideAtEnd() {
            window.hide();
            window.overrideWindowState(window.windowState() | Qt::WindowMinimized);
        }
    } hide_at_end{*this};
}

void TfrmMain::mpStatusChange() {
    if (const std::optional<QString> text = StatusText(mp.State())) {
        lbStat->setText(*text);
    }
    // A second read: the state may have moved on while the label changed. Switching
    // on restarts the cycle from its first frame, so it is done only on a change.
    const bool playing = mp.State() == PlayState::Playing;
    if (playing != CoolTrayIcon->CycleIcons()) {
        CoolTrayIcon->SetCycleIcons(playing);
    }
}

void TfrmMain::pbDragMouseDown(Qt::MouseButton, QPoint cursor) {
    WMNCLButtonPress(cursor);
}

void TfrmMain::WMNCLButtonPress(QPoint cursor) {
    // A Wayland compositor places windows itself and ignores move(): hand the move
    // to it. The strip then moves without snapping, since no step passes through us.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
        windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        return;
    }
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
