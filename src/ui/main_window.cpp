#include "ui/main_window.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include "core/now_playing.h"
#include "core/player_control.h"
#include "core/song_history.h"
#include "core/status_display.h"
#include "core/window_placement.h"
#include "desktop/application.h"
#include "desktop/dialog_look.h"
#include "desktop/settings.h"
#include "desktop/sleep_timer.h"
#include "desktop/song_log.h"
#include "desktop/tray_icon.h"
#include "desktop/x11_window_state.h"
#include "net/station_list_source.h"
#include "ui/about_dialog.h"
#include "ui/bitmap_slider.h"
#include "ui/hot_zone.h"
#include "ui/recent_songs_window.h"
#include "ui/recording_controls.h"
#include "ui/station_list_dialog.h"
#include "ui/station_picker.h"
#include "ui/station_session.h"
#include "ui/tray_menu.h"
#include "ui/window_drag.h"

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

// The work area of every screen, where the strip may stand.
QList<QRect> WorkAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.append(screen->availableGeometry());
    }
    return areas;
}

constexpr qsizetype kRecentSongsShown = 10;

QFont StatusFont() {
    // A 9-pixel face that stays legible in the 10-pixel-high status display. Fully
    // hinted and drawn without smoothing, as a bitmap face would be, its capitals
    // stand 7 pixels high on whole pixels like the skin's pixel-drawn "Vol" beside
    // it, at 1x and 2x alike.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

}  // namespace

MainWindow::MainWindow(PlayerControl& player, QUrl station_list_address, HttpSettings http)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      player_(player),
      station_list_address_(std::move(station_list_address)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Kavro Radio"));
    setFixedSize(kClientSize);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(198, 195, 198));
    setPalette(background);
    setAutoFillBackground(true);
    // The window itself holds the keyboard focus: no child takes it.
    setFocusPolicy(Qt::StrongFocus);

    session_ = new StationSession(player_, this);
    song_log_ = new SongLog(HistoryStore(), this);
    CreateChildren();
    CreateTray();
    CreateStatusMenu();
    BindEvents();
    SetUpWindow();
    // Dialogs and message boxes belong to the strip: stacked above it, beside it.
    SetDialogOwner(this);
    station_picker_ = new StationPicker(*session_, *this);
    list_loader_ = new StationListLoader(*station_picker_->StationCombo(), std::move(http), this);
    connect(list_loader_, &StationListLoader::Loaded, this,
            [this](const QUrl& address, StationListLoadMode mode, const StationListLoad& load) {
                RunHandler([&] { StationListLoaded(address, mode, load); });
                if (mode == StationListLoadMode::StartUp) {
                    Q_EMIT ActivationHandled();
                }
            });
    // The volume of the last run, heard from the first sound on.
    if (const std::optional<int> volume = Settings().Volume()) {
        RunHandler([&] { player_.SetVolume(*volume); });
    }
}

void MainWindow::CreateChildren() {
    skin_ = new QLabel(this);
    skin_->setObjectName(QStringLiteral("skin"));
    skin_->setGeometry(0, 0, 264, 20);
    skin_->setPixmap(QPixmap::fromImage(SkinImage(QStringLiteral("skin"))));

    status_label_ = new QLabel(this);
    status_label_->setObjectName(QStringLiteral("statusLabel"));
    // Inside the display's border (columns 175 and 244, rows 2 and 16), with two
    // free columns on the left and one free row at the bottom: the label clips
    // what it draws, so no face or scale puts a letter against the border.
    status_label_->setGeometry(kStatusTextBox);
    status_label_->setFont(StatusFont());
    status_label_->setAttribute(Qt::WA_TranslucentBackground);
    status_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_label_->setContextMenuPolicy(Qt::CustomContextMenu);
    recording_ = new RecordingControls(player_, *this, [this] { return StationName(); });

    play_zone_ = new HotZone(this, QStringLiteral("playZone"), {11, 1, 22, 18},
                             Qt::PointingHandCursor, tr("Play"));
    stop_zone_ = new HotZone(this, QStringLiteral("stopZone"), {34, 1, 22, 18},
                             Qt::PointingHandCursor, tr("Stop"));
    eject_zone_ = new HotZone(this, QStringLiteral("ejectZone"), {62, 1, 22, 18},
                              Qt::PointingHandCursor, tr("Choose a station"));
    minimise_zone_ = new HotZone(this, QStringLiteral("minimiseZone"), {250, 10, 11, 5},
                                 Qt::ArrowCursor, tr("Minimize to the tray (Down)"));
    close_zone_ = new HotZone(this, QStringLiteral("closeZone"), {250, 3, 10, 5}, Qt::ArrowCursor,
                              tr("Quit (X)"));
    grip_zone_ = new HotZone(this, QStringLiteral("gripZone"), {0, 0, 11, 20}, Qt::DragMoveCursor,
                             tr("Drag here to move the window."));

    // The panel shows only the middle of the slider: its columns 6 to 69, rows 1 to 12.
    volume_panel_ = new QWidget(this);
    volume_panel_->setObjectName(QStringLiteral("volumePanel"));
    volume_panel_->setGeometry(108, 3, 64, 12);
    volume_slider_ = new BitmapSlider(volume_panel_);
    volume_slider_->setObjectName(QStringLiteral("volumeSlider"));
    volume_slider_->setGeometry(-6, -1, 74, 19);
    volume_slider_->setCursor(Qt::PointingHandCursor);
    volume_slider_->setFocusPolicy(Qt::NoFocus);
    volume_slider_->SetMinimum(0);
    volume_slider_->SetMaximum(100);
    volume_slider_->SetValue(0);
    volume_slider_->SetBackBitmap(SkinImage(QStringLiteral("volume_back")));
    volume_slider_->SetThumbBitmap(SkinImage(QStringLiteral("volume_thumb")));
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

void MainWindow::CreateTray() {
    sleep_timer_ = new SleepTimer(this);
    sleep_timer_->setObjectName(QStringLiteral("sleepTimer"));
    tray_menu_ = new kavro::TrayMenu(this);
    UpdateRecentSongs();
    tray_icon_ = new TrayIcon(*this);
    tray_icon_->setObjectName(QStringLiteral("trayIcon"));
    tray_icon_->SetIconList(LoadTrayFrames());
    tray_icon_->SetIconIndex(0);
    tray_icon_->SetCycleInterval(500);
    tray_icon_->SetHint(QStringLiteral("Kavro Radio"));
    tray_icon_->SetPopupMenu(tray_menu_);
    tray_icon_->SetIconVisible(true);
}

void MainWindow::CreateStatusMenu() {
    status_menu_ = new QMenu(this);
    status_menu_->setObjectName(QStringLiteral("statusMenu"));
    copy_title_action_ = status_menu_->addAction(tr("Copy Title"));
    copy_title_action_->setObjectName(QStringLiteral("copyTitleAction"));
    // Shown beside the item; the strip's own key handler does the copying.
    copy_title_action_->setShortcut(QKeySequence::Copy);
    copy_title_action_->setShortcutContext(Qt::WidgetShortcut);
    copy_title_action_->setShortcutVisibleInContextMenu(true);
    status_menu_->addMenu(tray_menu_->RecentSongsMenu());
    status_menu_->addAction(recording_->RecordAction());
}

void MainWindow::BindEvents() {
    // Every handler runs through RunHandler; signal arguments the handler does not
    // take (QAction::triggered's checked flag) are dropped.
    auto bind = [this](auto* sender, auto signal, auto handler) {
        connect(sender, signal, this, [this, handler](auto... args) {
            RunHandler([&] {
                if constexpr (std::is_invocable_v<decltype(handler), MainWindow*,
                                                  decltype(args)...>) {
                    (this->*handler)(args...);
                } else {
                    (this->*handler)();
                }
            });
        });
    };
    bind(play_zone_, &HotZone::Clicked, &MainWindow::PlayClicked);
    bind(stop_zone_, &HotZone::Clicked, &MainWindow::StopClicked);
    bind(eject_zone_, &HotZone::Clicked, &MainWindow::ChooseStationClicked);
    bind(minimise_zone_, &HotZone::Clicked, &MainWindow::MinimiseToTray);
    bind(close_zone_, &HotZone::Clicked, &MainWindow::CloseWindow);
    bind(grip_zone_, &HotZone::Pressed, &MainWindow::GripPressed);
    connect(grip_zone_, &HotZone::DoubleClicked, this, [this](QPoint cursor) {
        RunHandler([this] { GripDoubleClicked(); });
        // The second press of a double-click is a press on the grip as well.
        RunHandler([&] { GripPressed(Qt::LeftButton, cursor); });
    });
    drag_ = new WindowDrag(*this);
    drag_->SetCorrection([this](const QRect& proposed, QPoint cursor) {
        QRect corrected = proposed;
        RunHandler([&] { corrected = CorrectMove(proposed, cursor); });
        return corrected;
    });
    connect(grip_zone_, &HotZone::Dragged, this, [this](QPoint cursor) { drag_->MoveTo(cursor); });
    connect(grip_zone_, &HotZone::Released, this, [this] {
        drag_->End();
        RunHandler([this] { RememberPlace(); });
    });
    // Saved once the user lets the volume rest, not at every step of a drag.
    volume_save_timer_ = new QTimer(this);
    volume_save_timer_->setSingleShot(true);
    volume_save_timer_->setInterval(500);
    connect(this, &MainWindow::VolumeChanged, volume_save_timer_, qOverload<>(&QTimer::start));
    connect(volume_save_timer_, &QTimer::timeout, this,
            [this] { RunHandler([this] { RememberVolume(); }); });
    // The desktop's media controls reach the strip through the session.
    connect(this, &MainWindow::VolumeChanged, session_, &StationSession::VolumeChanged);
    bind(session_, &StationSession::VolumeAsked, &MainWindow::SetVolumeLevel);
    connect(session_, &StationSession::RaiseAsked, tray_menu_->ShowAction(), &QAction::trigger);
    connect(session_, &StationSession::QuitAsked, tray_menu_->ExitAction(), &QAction::trigger);
    bind(&player_, &PlayerControl::StatusChange, &MainWindow::PlayerStatusChanged);
    bind(&player_, &PlayerControl::StatusChange, &MainWindow::UpdateNowPlaying);
    bind(&player_, &PlayerControl::NowPlayingChange, &MainWindow::UpdateNowPlaying);
    bind(&player_, &PlayerControl::NowPlayingChange, &MainWindow::TitleChanged);
    connect(&player_, &PlayerControl::RecordingChange, recording_,
            [this] { RunHandler([this] { recording_->RecordingChanged(); }); });
    bind(recording_, &RecordingControls::Shown, &MainWindow::UpdateNowPlaying);
    bind(song_log_, &SongLog::HistoryChanged, &MainWindow::UpdateRecentSongs);
    bind(sleep_timer_, &SleepTimer::Changed, &MainWindow::SleepTimerChanged);
    bind(sleep_timer_, &SleepTimer::Faded, &MainWindow::SleepTimerFaded);
    bind(sleep_timer_, &SleepTimer::RanOut, &MainWindow::SleepTimerRanOut);
    bind(tray_menu_, &TrayMenu::SleepTimerChosen, &MainWindow::SleepTimerChosen);
    bind(tray_menu_, &TrayMenu::RecentSongChosen, &MainWindow::CopyRecentSong);
    bind(tray_menu_, &TrayMenu::ShowAllSongsChosen, &MainWindow::ShowAllSongs);
    bind(tray_menu_->SongNotificationsAction(), &QAction::triggered,
         &MainWindow::SongNotificationsSwitched);
    bind(tray_menu_->PlayLastStationAction(), &QAction::triggered,
         &MainWindow::PlayLastStationSwitched);
    bind(copy_title_action_, &QAction::triggered, &MainWindow::CopyTitle);
    connect(recording_->RecordAction(), &QAction::triggered, recording_,
            [this] { RunHandler([this] { recording_->RecordClicked(); }); });
    bind(status_label_, &QWidget::customContextMenuRequested, &MainWindow::StatusMenuRequested);
    bind(volume_slider_, &BitmapSlider::ValueDragged, &MainWindow::VolumeSliderMoved);
    bind(tray_menu_->ShowAction(), &QAction::triggered, &MainWindow::ShowFromTray);
    bind(tray_menu_->PlayAction(), &QAction::triggered, &MainWindow::PlayClicked);
    bind(tray_menu_->StopAction(), &QAction::triggered, &MainWindow::StopClicked);
    bind(tray_icon_, &TrayIcon::Clicked, &MainWindow::ToggleFromTray);
    bind(tray_menu_->ResetPositionAction(), &QAction::triggered, &MainWindow::ResetPosition);
    bind(tray_menu_->StationListAction(), &QAction::triggered, &MainWindow::ChooseStationList);
    bind(tray_menu_->HomePageAction(), &QAction::triggered, &MainWindow::OpenHomePage);
    bind(tray_menu_->ExitAction(), &QAction::triggered, &MainWindow::CloseWindow);
}

void MainWindow::SetUpWindow() {
    // Paint through the backing store: the skin and its children reach the screen in
    // one step, never half drawn.
    setAttribute(Qt::WA_PaintOnScreen, false);
}

void MainWindow::FirstActivation() {
    list_load_started_ = true;
    // The slider shows the player's volume before anything about the list is reported.
    SyncVolume();
    list_loader_->Load(station_list_address_, StationListLoadMode::StartUp,
                       std::exchange(start_list_decided_, {}));
}

void MainWindow::StationListLoaded(const QUrl& address, StationListLoadMode mode,
                                   const StationListLoad& load) {
    if (load.outcome == StationListLoad::Outcome::Shown) {
        station_list_address_ = address;
        // Local media only from a list on this computer that the user chose.
        player_.SetLocalFilesAllowed(IsLocalStationList(address));
    }
    if (load.outcome == StationListLoad::Outcome::Empty) {
        qCInfo(lcStartup, "station list not used: %s", qPrintable(load.refusal));
    } else {
        qCInfo(lcStartup, "station list shown: %d stations%s", load.stations_shown,
               load.list_error.isEmpty() ? "" : ", then an error");
    }
    if (mode == StationListLoadMode::StartUp && load.outcome == StationListLoad::Outcome::Shown) {
        RunHandler([this] { RestoreLastStation(); });
    }
    if (!load.list_error.isEmpty()) {
        throw Error(load.list_error);
    }
}

void MainWindow::ReloadStationList(const QUrl& address, StationListDecided decided) {
    if (!list_load_started_) {
        station_list_address_ = address;
        if (StationListDecided earlier = std::exchange(start_list_decided_, std::move(decided))) {
            earlier(QStringLiteral("Another list was asked for before it was loaded"));
        }
        return;
    }
    list_loader_->Load(address, StationListLoadMode::Reload, std::move(decided));
}

void MainWindow::ChooseStationList() {
    const QString stored = Settings().StationList();
    const QString current =
        stored.isEmpty() ? station_list_address_.toDisplayString(QUrl::PreferLocalFile) : stored;
    StationListDialog dialog(current, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const QUrl address = dialog.Address();
    // Only a list that is shown is kept for the next start, which would otherwise
    // end at its failure box.
    ReloadStationList(address, [address](const QString& refusal) {
        if (refusal.isEmpty()) {
            Settings().SetStationList(address.toString());
        }
    });
}

void MainWindow::SyncVolume() {
    volume_slider_->SetValue(player_.Volume());
    ShowVolumeLevel(false);
}

void MainWindow::PrepareToClose() {
    tray_icon_->HideTaskbarButton();
    RememberPlace();
    if (volume_save_timer_->isActive()) {
        volume_save_timer_->stop();
        RememberVolume();
    }
}

void MainWindow::RememberPlace() {
    if (!shown_once_) {
        return;
    }
    const QScreen* on = QGuiApplication::screenAt(geometry().center());
    if (on == nullptr) {
        on = screen();
    }
    if (on != nullptr) {
        Settings().SetStripPlacement({on->name(), pos() - on->geometry().topLeft()});
    }
}

void MainWindow::RememberVolume() {
    Settings().SetVolume(volume_slider_->Value());
}

void MainWindow::RestoreLastStation() {
    session_->RestoreLastStation();
}

void MainWindow::PlayLastStationSwitched(bool on) {
    Settings().SetPlayLastStationAtStart(on);
}

void MainWindow::ShowFromTray() {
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
        // system (MinimiseToTray), so clearing it here asks nothing of it.
        overrideWindowState(windowState() & ~Qt::WindowMinimized);
        ForgetHiddenState(*this);
    }
    show();
    raise();
    activateWindow();
}

void MainWindow::ToggleFromTray() {
    if (isVisible() && !isMinimized()) {
        MinimiseToTray();
    } else {
        ShowFromTray();
    }
}

void MainWindow::ResetPosition() {
    move(0, y());
    move(0, 0);
    RememberPlace();
    // The reset is what a user reaches for when the strip cannot be found: it ends
    // at the corner and in sight, from the tray or the taskbar alike.
    if (isHidden() || isMinimized()) {
        ShowFromTray();
    } else {
        raise();
    }
}

void MainWindow::OpenHomePage() {
    // The desktop's usual way of opening a document, never a shell command line.
    if (const QUrl readme = ReadmeAddress(); readme.isValid()) {
        QDesktopServices::openUrl(readme);
    }
}

void MainWindow::CloseWindow() {
    RunHandler([this] { PrepareToClose(); });
    Application::Instance()->RequestQuit();
}

void MainWindow::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
    switch (key) {
        case Qt::Key_Left:
            VolumeStepDown();
            break;
        case Qt::Key_Right:
            VolumeStepUp();
            break;
        case Qt::Key_Down:
            MinimiseToTray();
            break;
        case Qt::Key_X:
            CloseWindow();
            break;
        case Qt::Key_C:
            if (modifiers & Qt::ControlModifier) {
                CopyTitle();
            }
            break;
        default:
            break;
    }
}

void MainWindow::VolumeStepDown() {
    volume_slider_->SetValue(kavro::VolumeStepDown(volume_slider_->Value()));
    player_.SetVolume(volume_slider_->Value());
    Q_EMIT VolumeChanged(volume_slider_->Value());
    ShowVolumeLevel(true);
}

void MainWindow::VolumeStepUp() {
    volume_slider_->SetValue(kavro::VolumeStepUp(volume_slider_->Value()));
    player_.SetVolume(volume_slider_->Value());
    Q_EMIT VolumeChanged(volume_slider_->Value());
    ShowVolumeLevel(true);
}

void MainWindow::WheelTurned(QPoint angle_delta) {
    // A tilt wheel or a sideways swipe turns the volume as well.
    const int delta = angle_delta.y() != 0 ? angle_delta.y() : angle_delta.x();
    const int notches = TakeWheelNotches(wheel_rest_, delta);
    if (notches == 0) {
        return;
    }
    volume_slider_->SetValue(VolumeAfterWheel(volume_slider_->Value(), notches));
    player_.SetVolume(volume_slider_->Value());
    Q_EMIT VolumeChanged(volume_slider_->Value());
    ShowVolumeLevel(true);
}

void MainWindow::SetVolumeLevel(int volume) {
    volume_slider_->SetValue(std::clamp(volume, 0, 100));
    player_.SetVolume(volume_slider_->Value());
    Q_EMIT VolumeChanged(volume_slider_->Value());
    ShowVolumeLevel(false);
}

void MainWindow::ShowVolumeLevel(bool pop_up) {
    const QString level = tr("Volume: %1").arg(volume_slider_->Value());
    volume_slider_->setToolTip(level);
    // The level pops up beside the slider while the user moves it, since the
    // 52-pixel track shows it only roughly; changes from elsewhere just update it.
    if (pop_up && isVisible()) {
        QToolTip::showText(volume_panel_->mapToGlobal(QPoint(0, volume_panel_->height() + 4)),
                           level, volume_panel_);
    }
}

void MainWindow::UpdateNowPlaying() {
    const QString station = StationName();
    // Names and titles come from the list and the stream: shown as typed, never
    // as markup (a tooltip that looks like HTML would otherwise be rendered).
    QString text = NowPlayingText(station, player_.Title(), player_.LastError());
    if (player_.Recording()) {
        const QString file = QDir::toNativeSeparators(player_.RecordingFile());
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) +
                (file.isEmpty() ? tr("Recording") : tr("Recording: %1").arg(file));
    }
    status_label_->setToolTip(UnwrappedTooltip(text));
    UpdateTrayHint();
}

QString MainWindow::StationName() const {
    return StationDisplayName(session_->ChosenName(), player_.StationName());
}

void MainWindow::TitleChanged() {
    song_log_->TitleSeen(StationName(), {session_->ChosenName(), player_.StationName()},
                         player_.Title());
}

void MainWindow::UpdateRecentSongs() {
    tray_menu_->ShowRecentSongs(song_log_->History().Newest(kRecentSongsShown));
}

void MainWindow::ShowAllSongs() {
    if (songs_window_ == nullptr) {
        songs_window_ = new RecentSongsWindow(*song_log_, this);
    }
    songs_window_->show();
    songs_window_->raise();
    songs_window_->activateWindow();
}

void MainWindow::CopyRecentSong(int index) {
    const QList<PlayedSong>& songs = song_log_->History().Songs();
    if (index >= 0 && index < songs.size()) {
        QGuiApplication::clipboard()->setText(SongCopyText(songs[index].title));
    }
}

void MainWindow::CopyTitle() {
    QString text = SongCopyText(CleanStreamTitle(player_.Title()));
    if (text.isEmpty()) {
        text = StationName();
    }
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

void MainWindow::SongNotificationsSwitched(bool on) {
    Settings().SetSongNotifications(on);
}

void MainWindow::SleepTimerChosen(int minutes) {
    sleep_timer_->Start(minutes);
}

void MainWindow::SleepTimerChanged() {
    if (sleep_faded_ && !sleep_timer_->Fading()) {
        // Switched off or set anew during the fade, or run out: the volume the
        // slider shows is the player's again.
        sleep_faded_ = false;
        player_.SetVolume(volume_slider_->Value());
    }
    tray_menu_->ShowSleepTimer(sleep_timer_->Minutes());
    UpdateTrayHint();
}

void MainWindow::SleepTimerFaded() {
    // The slider keeps the listener's choice; only the player is turned down.
    sleep_faded_ = true;
    player_.SetVolume(sleep_timer_->FadedVolume(volume_slider_->Value()));
}

void MainWindow::SleepTimerRanOut() {
    StopClicked();
}

QString MainWindow::SleepTimerHint() const {
    if (sleep_timer_ == nullptr || !sleep_timer_->Running()) {
        return QString();
    }
    return QLatin1Char('\n') + tr("Sleep timer: %1 min left").arg(sleep_timer_->MinutesLeft());
}

void MainWindow::StatusMenuRequested(QPoint position) {
    recording_->ShowState();
    status_menu_->popup(status_label_->mapToGlobal(position));
}

void MainWindow::UpdateTrayHint() {
    QString hint = QStringLiteral("Kavro Radio");
    // What plays, as the strip's own tooltip says it.
    const QString now_playing = NowPlayingText(StationName(), player_.Title(), player_.LastError());
    if (!now_playing.isEmpty()) {
        hint += QLatin1Char('\n') + now_playing;
    }
    if (player_.Recording()) {
        const QString file = QFileInfo(player_.RecordingFile()).fileName();
        hint +=
            QLatin1Char('\n') + (file.isEmpty() ? tr("Recording") : tr("Recording: %1").arg(file));
    }
    hint += SleepTimerHint();
    tray_icon_->SetHint(hint);
}

QAction* MainWindow::ShowAction() const {
    return tray_menu_->ShowAction();
}

QAction* MainWindow::TrayPlayAction() const {
    return tray_menu_->PlayAction();
}

QAction* MainWindow::TrayStopAction() const {
    return tray_menu_->StopAction();
}

QAction* MainWindow::ResetPositionAction() const {
    return tray_menu_->ResetPositionAction();
}

QAction* MainWindow::HomePageAction() const {
    return tray_menu_->HomePageAction();
}

QAction* MainWindow::ExitAction() const {
    return tray_menu_->ExitAction();
}

QMenu* MainWindow::RecentSongsMenu() const {
    return tray_menu_->RecentSongsMenu();
}

QMenu* MainWindow::SleepTimerMenu() const {
    return tray_menu_->SleepTimerMenu();
}

QAction* MainWindow::ShowAllSongsAction() const {
    return tray_menu_->ShowAllSongsAction();
}

QAction* MainWindow::SongNotificationsAction() const {
    return tray_menu_->SongNotificationsAction();
}

QAction* MainWindow::PlayLastStationAction() const {
    return tray_menu_->PlayLastStationAction();
}

QWidget* MainWindow::RecordingMarkWidget() const {
    return recording_->Mark();
}

QAction* MainWindow::RecordAction() const {
    return recording_->RecordAction();
}

void MainWindow::VolumeSliderMoved(int) {
    player_.SetVolume(volume_slider_->Value());
    Q_EMIT VolumeChanged(volume_slider_->Value());
    ShowVolumeLevel(true);
}

void MainWindow::PlayClicked() {
    session_->Play();
}

void MainWindow::StopClicked() {
    player_.Stop();
}

void MainWindow::ChooseStationClicked() {
    station_picker_->exec();
}

void MainWindow::MinimiseToTray() {
    if (!tray_icon_->HostPresent()) {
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

void MainWindow::PlayerStatusChanged() {
    const PlayState state = player_.State();
    const bool failed = state == PlayState::Ready && !player_.LastError().isEmpty();
    if (const std::optional<QString> text = StatusText(state, failed)) {
        status_label_->setText(*text);
    }
    // A second read: the state may have moved on while the label changed. Switching
    // on restarts the cycle from its first frame, so it is done only on a change.
    const PlayState now = player_.State();
    const bool playing = now == PlayState::Playing;
    if (playing != tray_icon_->CycleIcons()) {
        tray_icon_->SetCycleIcons(playing);
    }
    recording_->UpdateOffer(now);
}

void MainWindow::GripPressed(Qt::MouseButton, QPoint cursor) {
    BeginMove(cursor);
}

void MainWindow::BeginMove(QPoint cursor) {
    // A Wayland compositor places windows itself and ignores move(): hand the move
    // to it. The strip then moves without snapping, since no step passes through us.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
        windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        return;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    const ScreenRect work_area = primary != nullptr
                                     ? ScreenRect::FromQRect(primary->availableGeometry())
                                     : drag_start_.work_area;
    drag_start_ = BeginDrag(cursor, pos(), work_area);
    drag_->Begin(cursor);
}

QRect MainWindow::CorrectMove(const QRect& proposed, QPoint cursor) {
    const QRect snapped = SnapMovingRect(ScreenRect::FromQRect(proposed), width(), height(),
                                         drag_start_.work_area, drag_start_.offset, cursor)
                              .ToQRect();
    // Never partly off the screens: a strip dragged past an edge would leave its
    // buttons where no pointer reaches them.
    return QRect(KeepWholeOnScreen(snapped, WorkAreas()), snapped.size());
}

void MainWindow::GripDoubleClicked() {
    // One about box, kept until the program ends; the strip works on beside it.
    auto* about = findChild<AboutDialog*>();
    if (about == nullptr) {
        about = new AboutDialog(*this);
    }
    about->show();
    about->raise();
    about->activateWindow();
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        // Out of the activation event itself: the handler may show a box.
        QMetaObject::invokeMethod(
            this, [this] { RunHandler([this] { FirstActivation(); }); }, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

QPoint MainWindow::StartPosition() const {
    QScreen* primary = QGuiApplication::primaryScreen();
    const std::optional<Settings::StripPlace> place = Settings().StripPlacement();
    if (!place) {
        return CentredPosition(primary->virtualGeometry().size(), size());
    }
    // Back on the screen it was on; when that one is gone, on the primary one.
    const QScreen* on = primary;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == place->screen) {
            on = screen;
        }
    }
    return KeepWholeOnScreen(QRect(on->geometry().topLeft() + place->offset, size()),
                             {on->availableGeometry()});
}

void MainWindow::showEvent(QShowEvent* event) {
    if (!shown_once_) {
        shown_once_ = true;
        const QPoint start = StartPosition();
        move(start);
        // A move to where the widget already is (the top-left corner, where Reset
        // Position puts it) never reaches the native window, which then maps
        // without a position of its own and the window manager places it.
        if (QWindow* native = windowHandle()) {
            native->setPosition(start);
        }
    }
    QWidget::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window stays on the screen until the message loop has ended.
    event->ignore();
    CloseWindow();
}

void MainWindow::wheelEvent(QWheelEvent* event) {
    RunHandler([&] { WheelTurned(event->angleDelta()); });
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The wheel turns the volume over every part of the strip, whatever lies there.
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    RunHandler([&] { HandleKey(event->key(), event->modifiers()); });
    // Not consumed: the default handling sees the key as well.
    event->ignore();
}

}  // namespace kavro
