// The songs heard in this run and the ones before: takes every title the stream
// sends, keeps those that start a new song in the history and its file, and says
// so. UI thread only.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/song_history.h"
#include "desktop/history_store.h"

namespace kavro {

class SongLog : public QObject {
    Q_OBJECT

public:
    // Reads the history kept by `store`.
    explicit SongLog(HistoryStore store, QObject* parent = nullptr);

    // A title the stream sent while `station` plays; `station_names` are the
    // station's own names (as chosen, and as the stream calls itself). Returns
    // whether it started a new song.
    bool TitleSeen(const QString& station, const QStringList& station_names,
                   const QString& raw_title,
                   const QDateTime& now = QDateTime::currentDateTimeUtc());

    // Forgets every song, here and in the file. Returns why the file could not be
    // written, empty when it was; the songs are gone from this run either way.
    QString Clear();

    const SongHistory& History() const { return history_; }
    const HistoryStore& Store() const { return store_; }
    // Why the history could not be written the last time; empty when it was.
    const QString& SaveError() const { return save_error_; }

Q_SIGNALS:
    void SongStarted(const QString& station, const QString& title);
    void HistoryChanged();

private:
    HistoryStore store_;
    SongHistory history_;
    TitleChangeFilter filter_;
    QString station_;
    QString save_error_;
};

}  // namespace kavro
