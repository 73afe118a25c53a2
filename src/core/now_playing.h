// What the desktop's media controls are told about the player: the track made
// from the station and its stream title, the playback status, and whether there
// is another station to step to, and which. Pure functions over plain values.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "core/player_control.h"

namespace kavro {

// The station's one name, wherever it is shown or used: the name the user chose
// it by in the list, else the name the stream gives itself. Outer white space is
// not part of either.
QString StationDisplayName(const QString& list_name, const QString& stream_name);

struct IcyTitleParts {
    QString artist;  // empty when the title does not name one
    QString title;

    bool operator==(const IcyTitleParts&) const = default;
};

// Splits a stream title of the form "Artist - Title" at its first " - " (a
// hyphen, en dash or em dash with white space on both sides), so "A - B - Live" gives the artist
// "A" and the title "B - Live". Without such a separator, or with one side empty
// ("Artist - ", " - Title"), the whole remaining text is the title. A title that
// is only separators and white space (" - ", "-") is empty.
IcyTitleParts SplitIcyTitle(const QString& icy_title);

struct TrackInfo {
    QString title;
    QStringList artists;
    // The station's name when the title is the stream's own; empty when the
    // title already is the station's name.
    QString album;

    bool operator==(const TrackInfo&) const = default;
    bool IsEmpty() const { return title.isEmpty() && artists.isEmpty() && album.isEmpty(); }
};

// The track shown for a station and its current stream title: the title's parts,
// or the station's name when the stream names nothing. Both are cleaned as the
// song history cleans titles (CleanStreamTitle) first.
TrackInfo DescribeTrack(const QString& station, const QString& icy_title);

// "Playing" while sound plays or is on its way (buffering, connecting), else
// "Stopped": a live stream has no pause.
QString PlaybackStatusName(PlayState state);

// Whether stepping through a list of `count` stations, of which `current_index`
// is selected (-1 for none), reaches a station other than the selected one.
bool HasNeighbourStation(int count, int current_index);

// The row `step` places on from `current_index` in a list of `count` stations,
// wrapping round at either end. With none selected (-1, or a row outside the list)
// a step forward goes to the first and a step back to the last. Nothing in an
// empty list.
std::optional<int> NeighbourStation(int current_index, int step, int count);

}  // namespace kavro
