// Keeps the song history between runs: one JSON file in the user's state folder,
// $XDG_STATE_HOME/kavro-radio/history.json (~/.local/state/... when unset).
// Read and written on the UI thread; the file is small (a hundred songs).
#pragma once

#include <QString>

#include "core/song_history.h"

namespace kavro {

class HistoryStore {
public:
    // The file in the user's state folder.
    HistoryStore();
    explicit HistoryStore(QString path) : path_(std::move(path)) {}

    // $XDG_STATE_HOME when it is an absolute path, else ~/.local/state: Qt 6.4's
    // QStandardPaths has no state location.
    static QString StateFolder();

    const QString& Path() const { return path_; }

    // A missing, unreadable or damaged file reads as an empty history.
    SongHistory Load() const;
    // Writes a new file beside the old one and renames it over it, so a crash or a
    // full disk leaves the old file whole. Returns why it failed, empty on success.
    QString Save(const SongHistory& history) const;

private:
    QString path_;
};

}  // namespace kavro
