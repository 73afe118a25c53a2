// The songs a listener heard: which stream titles count as a new song, and the
// list of the last ones with its file form. Pure functions and values, Qt Core
// only; the file itself is written by the desktop's history store.
#pragma once

#include <algorithm>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kavro {

// A stream title made fit to show and keep: control characters become spaces and
// runs of white space one space, trimmed. Empty when nothing is left, or when the
// title is junk: binary bytes read as text (control characters or U+FFFD making up
// a quarter or more of it).
QString CleanStreamTitle(const QString& raw_title);

// Decides which titles a stream sends are new songs. Stations repeat the same
// title in every metadata block, send empty ones between songs and echo their own
// name when nothing plays; none of those is a song.
class TitleChangeFilter {
public:
    // The cleaned title when `raw_title` starts a new song on this station, else
    // nothing. `station_names` are the station's own names (the list's and the
    // stream's); a title equal to one of them, ignoring case and spacing, is an
    // echo. A refused title does not end the song before it: the same song after an
    // empty title or the station's name is still no new song.
    std::optional<QString> Accept(const QString& raw_title, const QStringList& station_names);

    // Another station (or the same one chosen again): its first title is new.
    void Reset();

private:
    QString last_title_;
};

// The form copied for a title: "Artist - Title" when the title names an artist,
// else the title alone (the stream's own spacing and dangling separators gone).
QString SongCopyText(const QString& title);

struct PlayedSong {
    QDateTime played_at;  // UTC
    QString station;
    QString title;  // cleaned

    bool operator==(const PlayedSong&) const = default;
};

// The last songs heard, newest first, at most kLimit of them.
class SongHistory {
public:
    static constexpr qsizetype kLimit = 100;

    void Add(const PlayedSong& song);
    void Clear() { songs_.clear(); }
    const QList<PlayedSong>& Songs() const { return songs_; }
    // The newest `count` songs.
    QList<PlayedSong> Newest(qsizetype count) const {
        return songs_.first(std::min(count, songs_.size()));
    }
    bool IsEmpty() const { return songs_.isEmpty(); }

    // The file's bytes: JSON, {"version": 1, "songs": [{"time", "station", "title"}]}.
    QByteArray Serialize() const;
    // A history from a file's bytes. Bytes that are no such file give an empty
    // history; songs without a valid time or a title that cleans to nothing are
    // skipped, and only the first kLimit are kept.
    static SongHistory Parse(const QByteArray& bytes);

private:
    QList<PlayedSong> songs_;
};

}  // namespace kavro
