// The tray icon's menu: showing the strip, play and stop, the sleep timer, the
// station list, the songs played lately, the switches kept in the settings, the
// read-me and quitting. It holds the items; the strip decides what they do. UI
// thread only.
#pragma once

#include <QList>
#include <QMenu>

class QAction;

namespace kavro {

struct PlayedSong;

class TrayMenu final : public QMenu {
    Q_OBJECT

public:
    explicit TrayMenu(QWidget* parent);

    // The recently-played submenu lists `songs`, newest first; the strip's status
    // menu shows the same submenu.
    void ShowRecentSongs(const QList<PlayedSong>& songs);
    // The sleep timer's item for `minutes` is the checked one (0: off).
    void ShowSleepTimer(int minutes);

    QAction* ShowAction() const { return show_action_; }
    QAction* PlayAction() const { return play_action_; }
    QAction* StopAction() const { return stop_action_; }
    QAction* ResetPositionAction() const { return reset_position_action_; }
    QAction* StationListAction() const { return station_list_action_; }
    QAction* HomePageAction() const { return home_page_action_; }
    QAction* ExitAction() const { return exit_action_; }
    QMenu* RecentSongsMenu() const { return recent_songs_menu_; }
    QMenu* SleepTimerMenu() const { return sleep_timer_menu_; }
    // Remade with every list of songs.
    QAction* ShowAllSongsAction() const { return show_all_songs_action_; }
    QAction* SongNotificationsAction() const { return song_notifications_action_; }
    QAction* PlayLastStationAction() const { return play_last_station_action_; }

Q_SIGNALS:
    void SleepTimerChosen(int minutes);
    // A song of the recently-played submenu, by its place among the newest.
    void RecentSongChosen(int index);
    void ShowAllSongsChosen();

private:
    void CreateSleepTimerMenu();

    QAction* show_action_ = nullptr;
    QAction* play_action_ = nullptr;
    QAction* stop_action_ = nullptr;
    QAction* reset_position_action_ = nullptr;
    QAction* station_list_action_ = nullptr;
    QAction* home_page_action_ = nullptr;
    QAction* exit_action_ = nullptr;
    QMenu* recent_songs_menu_ = nullptr;
    QMenu* sleep_timer_menu_ = nullptr;
    QAction* show_all_songs_action_ = nullptr;
    QAction* song_notifications_action_ = nullptr;
    QAction* play_last_station_action_ = nullptr;
};

}  // namespace kavro
