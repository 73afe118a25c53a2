/*
 * Builds the tray menu's items in a fixed order, with object names, and keeps pointers to them so
 * the strip can connect what they do. The menu itself emits only the sleep-timer choice, a recent
 * song's position and the Show All request. The sleep-timer submenu is an exclusive action group
 * whose minutes sit in each item's data, which ShowSleepTimer reads to re-check one. The
 * recently-played submenu is cleared and rebuilt on each ShowRecentSongs call, so its item
 * pointers last only until the next call. The two switches start from the saved settings.
 */
#include "ui/tray_menu.h"

#include <QAction>
#include <QActionGroup>

#include "core/song_history.h"
#include "core/status_display.h"
#include "desktop/settings.h"
#include "ui/about_dialog.h"

namespace kavro {

namespace {

// Titles run long; a menu as wide as the screen helps nobody. The copy is whole.
constexpr qsizetype kMenuTitleLimit = 60;

// A text from outside as a menu item's text: '&' would otherwise mark the next
// letter as the item's key.
QString PlainMenuText(const QString& text) {
    // Doubling '&' after shortening keeps the limit on visible characters and cannot cut a "&&" in
    // half; "Rock & Roll" becomes "Rock && Roll" and shows as "Rock & Roll".
    QString plain = ElideLine(text, kMenuTitleLimit);
    plain.replace(QLatin1Char('&'), QLatin1String("&&"));
    return plain;
}

}  // namespace

TrayMenu::TrayMenu(QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("trayMenu"));
    // Every separator stays, also where two would meet.
    setSeparatorsCollapsible(false);
    show_action_ = addAction(tr("&Show Radio"));
    show_action_->setObjectName(QStringLiteral("showAction"));
    addSeparator()->setObjectName(QStringLiteral("showSeparator"));
    play_action_ = addAction(tr("Play"));
    play_action_->setObjectName(QStringLiteral("trayPlayAction"));
    stop_action_ = addAction(tr("Stop"));
    stop_action_->setObjectName(QStringLiteral("trayStopAction"));
    CreateSleepTimerMenu();
    addSeparator()->setObjectName(QStringLiteral("playSeparator"));
    reset_position_action_ = addAction(tr("Reset Position"));
    reset_position_action_->setObjectName(QStringLiteral("resetPositionAction"));
    station_list_action_ = addAction(tr("Station List…"));
    station_list_action_->setObjectName(QStringLiteral("stationListAction"));
    addSeparator()->setObjectName(QStringLiteral("stationListSeparator"));
    // Parented to the menu's parent, not to this menu; addMenu only adds its action and does not
    // take ownership.
    recent_songs_menu_ = new QMenu(tr("Recently Played"), parent);
    recent_songs_menu_->setObjectName(QStringLiteral("recentSongsMenu"));
    recent_songs_menu_->menuAction()->setObjectName(QStringLiteral("recentSongsAction"));
    addMenu(recent_songs_menu_);
    // Starts with the "Nothing played yet" placeholder and a disabled Show All.
    ShowRecentSongs({});
    song_notifications_action_ = addAction(tr("Song Notifications"));
    song_notifications_action_->setObjectName(QStringLiteral("songNotificationsAction"));
    song_notifications_action_->setCheckable(true);
    // Read from the settings once, here; later setting changes do not reach the check mark through
    // this menu.
    song_notifications_action_->setChecked(Settings().SongNotifications());
    play_last_station_action_ = addAction(tr("Play the last station at start"));
    play_last_station_action_->setObjectName(QStringLiteral("playLastStationAction"));
    play_last_station_action_->setCheckable(true);
    play_last_station_action_->setChecked(Settings().PlayLastStationAtStart());
    addSeparator()->setObjectName(QStringLiteral("songsSeparator"));
    // The program's own pages are its read-me, installed with it: no address
    // that might not answer.
    home_page_action_ = addAction(tr("Read Me"));
    home_page_action_->setObjectName(QStringLiteral("homePageAction"));
    // Greyed out when ReadmeAddress gives an invalid URL.
    home_page_action_->setEnabled(ReadmeAddress().isValid());
    addSeparator()->setObjectName(QStringLiteral("homePageSeparator"));
    exit_action_ = addAction(tr("&Quit"));
    exit_action_->setObjectName(QStringLiteral("exitAction"));
    // The default item: drawn bold, and what activating the icon runs.
    setDefaultAction(show_action_);
}

void TrayMenu::CreateSleepTimerMenu() {
    sleep_timer_menu_ = new QMenu(tr("Sleep Timer"), parentWidget());
    sleep_timer_menu_->setObjectName(QStringLiteral("sleepTimerMenu"));
    sleep_timer_menu_->menuAction()->setObjectName(QStringLiteral("sleepTimerAction"));
    auto* choices = new QActionGroup(sleep_timer_menu_);
    // 0 stands for Off and comes last, after a separator; the list order is the menu order.
    for (const int minutes : {15, 30, 60, 90, 0}) {
        if (minutes == 0) {
            sleep_timer_menu_->addSeparator();
        }
        QAction* item =
            sleep_timer_menu_->addAction(minutes == 0 ? tr("Off") : tr("%1 minutes").arg(minutes));
        // Gives names such as sleepTimer30 and sleepTimer0.
        item->setObjectName(QStringLiteral("sleepTimer%1").arg(minutes));
        item->setData(minutes);
        item->setCheckable(true);
        // Off starts checked, matching no timer running.
        item->setChecked(minutes == 0);
        choices->addAction(item);
        // Each item emits its own captured minutes, e.g. the 30 item emits 30.
        connect(item, &QAction::triggered, this,
                [this, minutes] { Q_EMIT SleepTimerChosen(minutes); });
    }
    addMenu(sleep_timer_menu_);
}

void TrayMenu::ShowSleepTimer(int minutes) {
    for (QAction* item : sleep_timer_menu_->actions()) {
        // A separator's empty data would read as 0, the value of Off.
        if (!item->isSeparator()) {
            item->setChecked(item->data().toInt() == minutes);
        }
    }
}

void TrayMenu::ShowRecentSongs(const QList<PlayedSong>& songs) {
    // clear deletes the items this menu owns, so the old Show All pointer is dropped before
    // rebuilding.
    recent_songs_menu_->clear();
    show_all_songs_action_ = nullptr;
    if (songs.isEmpty()) {
        QAction* none = recent_songs_menu_->addAction(tr("Nothing played yet"));
        none->setObjectName(QStringLiteral("noRecentSongs"));
        none->setEnabled(false);
    }
    for (int i = 0; i < songs.size(); ++i) {
        // The item's position i equals the song's position in songs, which is what
        // RecentSongChosen reports.
        QAction* item = recent_songs_menu_->addAction(PlainMenuText(SongCopyText(songs[i].title)));
        item->setObjectName(QStringLiteral("recentSong%1").arg(i));
        connect(item, &QAction::triggered, this, [this, i] { Q_EMIT RecentSongChosen(i); });
    }
    recent_songs_menu_->addSeparator();
    show_all_songs_action_ = recent_songs_menu_->addAction(tr("Show All…"));
    show_all_songs_action_->setObjectName(QStringLiteral("showAllSongsAction"));
    // Show All is always present, but only enabled when there is at least one song.
    show_all_songs_action_->setEnabled(!songs.isEmpty());
    connect(show_all_songs_action_, &QAction::triggered, this, &TrayMenu::ShowAllSongsChosen);
}

}  // namespace kavro
