// The window with every song the history keeps, newest first, with its station
// and time: copies the chosen one as "Artist - Title" and clears the history after
// the user confirms it in the window itself. Follows the song log while open.
// UI thread only.
#pragma once

#include <QDialog>
#include <QList>

#include "core/song_history.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace kavro {

class SongLog;

class RecentSongsWindow : public QDialog {
    Q_OBJECT

public:
    // The log must outlive the window.
    RecentSongsWindow(SongLog& songs, QWidget* parent = nullptr);

    // The chosen song onto the clipboard, as the menus copy it.
    void CopyChosen();
    // Asks, inside the window, whether to clear every song; ClearConfirmed does it.
    void AskToClear();
    void ClearConfirmed();
    void ClearCancelled();

    QTreeWidget* SongList() const { return song_list_; }
    QPushButton* CopyButton() const { return copy_button_; }
    QPushButton* ClearButton() const { return clear_button_; }
    // The question and its two answers, shown only while asking.
    QWidget* ClearQuestion() const { return clear_question_; }
    QLabel* ClearQuestionText() const { return clear_question_text_; }
    QPushButton* ConfirmClearButton() const { return confirm_clear_button_; }
    QPushButton* CancelClearButton() const { return cancel_clear_button_; }

protected:
    // Each showing puts it beside the strip, as the other dialogs are.
    void showEvent(QShowEvent* event) override;

private:
    // Fills the list from the history, keeping the chosen song chosen.
    void ShowSongs();
    void UpdateButtons();
    void SetClearQuestion();

    SongLog& songs_;
    // The songs as listed, newest first.
    QList<PlayedSong> shown_;
    QTreeWidget* song_list_ = nullptr;
    QLabel* empty_label_ = nullptr;
    QPushButton* copy_button_ = nullptr;
    QPushButton* clear_button_ = nullptr;
    QWidget* clear_question_ = nullptr;
    QLabel* clear_question_text_ = nullptr;
    QPushButton* confirm_clear_button_ = nullptr;
    QPushButton* cancel_clear_button_ = nullptr;
};

}  // namespace kavro
