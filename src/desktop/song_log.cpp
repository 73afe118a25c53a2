/*
 * Feeds each title the stream sends through TitleChangeFilter and adds only the ones it accepts to
 * the history, stamped with the time in UTC, then saves the whole history through HistoryStore.
 * Clear empties the history and saves it the same way. Each save's outcome is kept in save_error_.
 */
#include "desktop/song_log.h"

#include <QLoggingCategory>

namespace kavro {

namespace {

Q_LOGGING_CATEGORY(lcHistory, "kavro.history", QtWarningMsg)

}  // namespace

SongLog::SongLog(HistoryStore store, QObject* parent)
    : QObject(parent), store_(std::move(store)), history_(store_.Load()) {}

bool SongLog::TitleSeen(const QString& station, const QStringList& station_names,
                        const QString& raw_title, const QDateTime& now) {
    // Changing station resets the filter before this title is judged.
    if (station != station_) {
        station_ = station;
        filter_.Reset();
    }
    const std::optional<QString> title = filter_.Accept(raw_title, station_names);
    if (!title) {
        return false;
    }
    history_.Add({now.toUTC(), station, *title});
    // Kept in memory whatever the disk does; the next song tries the file again
    // with everything since.
    const QString error = store_.Save(history_);
    // Warns only when failing follows a good save: a run of failures logs once. An empty error
    // stored below lets the next failure warn again.
    if (!error.isEmpty() && save_error_.isEmpty()) {
        qCWarning(lcHistory, "cannot keep the song history in %s: %s", qPrintable(store_.Path()),
                  qPrintable(error));
    }
    save_error_ = error;
    Q_EMIT HistoryChanged();
    Q_EMIT SongStarted(station, *title);
    return true;
}

QString SongLog::Clear() {
    history_.Clear();
    save_error_ = store_.Save(history_);
    if (!save_error_.isEmpty()) {
        qCWarning(lcHistory, "cannot clear the song history in %s: %s", qPrintable(store_.Path()),
                  qPrintable(save_error_));
    }
    Q_EMIT HistoryChanged();
    return save_error_;
}

}  // namespace kavro
