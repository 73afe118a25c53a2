/*
 * The song history window: a three-column list of the songs the log holds, rebuilt from `SongLog`
 * on every `HistoryChanged`, with Copy and Clear All buttons. Each row stores its index into
 * `shown_`, the copy of the history last shown, so copying and restoring the selection read songs
 * from `shown_` rather than from row texts. Clearing goes through a question row inside the
 * window; while it is shown, Clear All is disabled. Button and activation handlers run through
 * `RunHandler`, which also receives the `Error` a failed clear throws.
 */
#include "ui/recent_songs_window.h"

#include <optional>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/error.h"
#include "core/song_history.h"
#include "desktop/application.h"
#include "desktop/dialog_look.h"
#include "desktop/song_log.h"

namespace kavro {

namespace {

// Where in the song list a song's place in the history is kept.
constexpr int kIndexRole = Qt::UserRole;

// Column numbers follow the order of the header labels set in the constructor; the index role is
// stored on the time column only.
enum Column { kTimeColumn, kStationColumn, kTitleColumn };

}  // namespace

RecentSongsWindow::RecentSongsWindow(SongLog& songs, QWidget* parent)
    // Above the always-on-top strip, in its colours; no minimise button, since a
    // dialog of the strip minimised alone could not be found again.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      songs_(songs) {
    setObjectName(QStringLiteral("recentSongsWindow"));
    setWindowTitle(tr("Recently Played"));
    ApplySkinLook(*this);
    resize(560, 380);

    song_list_ = new QTreeWidget(this);
    song_list_->setObjectName(QStringLiteral("songList"));
    song_list_->setHeaderLabels({tr("Time"), tr("Station"), tr("Title")});
    song_list_->setRootIsDecorated(false);
    song_list_->setUniformRowHeights(true);
    song_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    song_list_->setAllColumnsShowFocus(true);
    song_list_->header()->setStretchLastSection(true);

    // The label takes the same stretch as the list, and `ShowSongs` shows exactly one of the two.
    empty_label_ = new QLabel(tr("Nothing played yet"), this);
    empty_label_->setObjectName(QStringLiteral("noSongsLabel"));
    empty_label_->setAlignment(Qt::AlignCenter);

    // Clearing cannot be undone: the question stands in the window until answered.
    clear_question_ = new QWidget(this);
    clear_question_->setObjectName(QStringLiteral("clearQuestion"));
    clear_question_text_ = new QLabel(clear_question_);
    clear_question_text_->setObjectName(QStringLiteral("clearQuestionText"));
    clear_question_text_->setTextFormat(Qt::PlainText);
    confirm_clear_button_ = new QPushButton(tr("Clear"), clear_question_);
    confirm_clear_button_->setObjectName(QStringLiteral("confirmClearButton"));
    cancel_clear_button_ = new QPushButton(tr("Cancel"), clear_question_);
    cancel_clear_button_->setObjectName(QStringLiteral("cancelClearButton"));
    auto* question_row = new QHBoxLayout(clear_question_);
    question_row->setContentsMargins(0, 0, 0, 0);
    question_row->addWidget(clear_question_text_, 1);
    question_row->addWidget(confirm_clear_button_);
    question_row->addWidget(cancel_clear_button_);
    clear_question_->hide();

    auto* buttons = new QDialogButtonBox(this);
    copy_button_ = buttons->addButton(tr("Copy"), QDialogButtonBox::ActionRole);
    copy_button_->setObjectName(QStringLiteral("copyButton"));
    clear_button_ = buttons->addButton(tr("Clear All…"), QDialogButtonBox::ResetRole);
    clear_button_->setObjectName(QStringLiteral("clearButton"));
    QPushButton* close_button = buttons->addButton(QDialogButtonBox::Close);
    close_button->setObjectName(QStringLiteral("closeButton"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(song_list_, 1);
    layout->addWidget(empty_label_, 1);
    layout->addWidget(clear_question_);
    layout->addWidget(buttons);

    // Turns a member-function pointer into a slot that calls it inside `RunHandler`, so each
    // button's handler gets the same wrapping.
    auto handle = [this](auto handler) {
        return [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); };
    };
    connect(copy_button_, &QPushButton::clicked, this, handle(&RecentSongsWindow::CopyChosen));
    // The activated row is made current first, because `CopyChosen` reads the selection, not the
    // item it was given.
    connect(song_list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        RunHandler([&] {
            song_list_->setCurrentItem(item);
            CopyChosen();
        });
    });
    connect(clear_button_, &QPushButton::clicked, this, handle(&RecentSongsWindow::AskToClear));
    connect(confirm_clear_button_, &QPushButton::clicked, this,
            handle(&RecentSongsWindow::ClearConfirmed));
    connect(cancel_clear_button_, &QPushButton::clicked, this,
            handle(&RecentSongsWindow::ClearCancelled));
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
    connect(song_list_, &QTreeWidget::itemSelectionChanged, this,
            &RecentSongsWindow::UpdateButtons);
    // Every change to the log rebuilds the list; the call below fills it the first time.
    connect(&songs_, &SongLog::HistoryChanged, this, &RecentSongsWindow::ShowSongs);
    ShowSongs();
}

// The selection is remembered by song value, not by row, since a rebuild can shift indexes. For
// example, if row 0 held song S and one song is added ahead of it, S is found again at index 1 and
// made current.
void RecentSongsWindow::ShowSongs() {
    const QList<PlayedSong>& songs = songs_.History().Songs();
    std::optional<PlayedSong> chosen;
    if (const QTreeWidgetItem* item = song_list_->currentItem(); item != nullptr) {
        const int index = item->data(kTimeColumn, kIndexRole).toInt();
        // `shown_` still holds the previous list here, so the stored index is checked against it
        // before use.
        if (item->isSelected() && index < shown_.size()) {
            chosen = shown_.at(index);
        }
    }
    // `clear` deletes the old items, so the item read above is not touched after this point.
    song_list_->clear();
    shown_ = songs;
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < songs.size(); ++i) {
        const PlayedSong& song = songs.at(i);
        // Item texts are never read as markup: titles and stations show as sent.
        auto* item = new QTreeWidgetItem(
            {song.played_at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
             song.station, SongCopyText(song.title)});
        item->setData(kTimeColumn, kIndexRole, i);
        items.append(item);
    }
    song_list_->addTopLevelItems(items);
    for (QTreeWidgetItem* item : items) {
        // When several songs are equal, only the first match is made current.
        if (chosen && shown_.at(item->data(kTimeColumn, kIndexRole).toInt()) == *chosen) {
            song_list_->setCurrentItem(item);
            break;
        }
    }
    // The title column is not sized to its contents; as the last section it stretches to fill the
    // rest.
    song_list_->resizeColumnToContents(kTimeColumn);
    song_list_->resizeColumnToContents(kStationColumn);
    song_list_->setVisible(!songs.isEmpty());
    empty_label_->setVisible(songs.isEmpty());
    // With no songs left the question has nothing to clear, so it is dropped.
    if (songs.isEmpty()) {
        clear_question_->hide();
    } else if (!clear_question_->isHidden()) {
        // A song that came while asking is cleared with the rest: the count says so.
        SetClearQuestion();
    }
    UpdateButtons();
}

// The count comes from `shown_`, so it matches the rows on screen: 12 rows give "Clear all 12
// songs".
void RecentSongsWindow::SetClearQuestion() {
    clear_question_text_->setText(
        tr("Clear all %1 songs from the history? This cannot be undone.").arg(shown_.size()));
}

void RecentSongsWindow::UpdateButtons() {
    const QList<QTreeWidgetItem*> selected = song_list_->selectedItems();
    copy_button_->setEnabled(!selected.isEmpty());
    // Clear All stays disabled while the question is open, so it cannot be asked twice.
    clear_button_->setEnabled(!shown_.isEmpty() && clear_question_->isHidden());
}

void RecentSongsWindow::CopyChosen() {
    const QList<QTreeWidgetItem*> selected = song_list_->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    // The list allows a single selection, so the first selected item is the only one.
    const int index = selected.first()->data(kTimeColumn, kIndexRole).toInt();
    if (index >= 0 && index < shown_.size()) {
        QGuiApplication::clipboard()->setText(SongCopyText(shown_.at(index).title));
    }
}

void RecentSongsWindow::AskToClear() {
    if (shown_.isEmpty()) {
        return;
    }
    SetClearQuestion();
    clear_question_->show();
    // Focus goes to Cancel, so a key press that activates the focused button cancels rather than
    // clears.
    cancel_clear_button_->setFocus();
    UpdateButtons();
}

void RecentSongsWindow::ClearCancelled() {
    clear_question_->hide();
    UpdateButtons();
}

void RecentSongsWindow::ClearConfirmed() {
    // The question is hidden and the buttons are updated before any throw, so a failed clear still
    // leaves the window out of the asking state.
    clear_question_->hide();
    // An empty string means the clear succeeded; otherwise it holds the reason, which goes into
    // the error message.
    const QString error = songs_.Clear();
    UpdateButtons();
    if (!error.isEmpty()) {
        // Gone from this run, but the file still holds them: the next start would
        // bring them back.
        throw Error(tr("The song history could not be cleared on disk: %1").arg(error));
    }
}

// Each time it is shown, the window is placed beside its parent strip, after the base class has
// handled the show; a window without a parent keeps its place.
void RecentSongsWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QWidget* strip = parentWidget()) {
        PlaceBeside(*this, *strip);
    }
}

}  // namespace kavro
