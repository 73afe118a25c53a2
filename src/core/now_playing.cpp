#include "core/now_playing.h"

#include "core/song_history.h"

namespace kavro {

namespace {

// Stations type the separator as a hyphen, or as an en or em dash where their
// software sets typography.
bool IsDash(QChar c) {
    return c == QLatin1Char('-') || c == QChar(0x2013) || c == QChar(0x2014);
}

bool IsSeparatorAt(const QString& text, qsizetype i) {
    const bool space_before = i == 0 || text.at(i - 1).isSpace();
    const bool space_after = i + 1 == text.size() || text.at(i + 1).isSpace();
    return IsDash(text.at(i)) && space_before && space_after;
}

// Stations fill an "Artist - Title" template even when a side is unknown: a
// separator at either end stands for nothing.
QString TrimSeparators(QString text) {
    for (;;) {
        text = text.trimmed();
        if (!text.isEmpty() && IsSeparatorAt(text, 0)) {
            text.remove(0, 1);
        } else if (!text.isEmpty() && IsSeparatorAt(text, text.size() - 1)) {
            text.chop(1);
        } else {
            return text;
        }
    }
}

}  // namespace

QString StationDisplayName(const QString& list_name, const QString& stream_name) {
    const QString chosen = list_name.trimmed();
    return chosen.isEmpty() ? stream_name.trimmed() : chosen;
}

IcyTitleParts SplitIcyTitle(const QString& icy_title) {
    const QString text = TrimSeparators(icy_title);
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (IsSeparatorAt(text, i)) {
            return {text.left(i).trimmed(), TrimSeparators(text.mid(i + 1))};
        }
    }
    return {QString(), text};
}

TrackInfo DescribeTrack(const QString& station, const QString& icy_title) {
    // Both come from the stream: control bytes in them would reach every client's
    // display (a terminal takes ESC as the start of a command).
    const QString station_name = CleanStreamTitle(station);
    const IcyTitleParts parts = SplitIcyTitle(CleanStreamTitle(icy_title));
    if (parts.title.isEmpty()) {
        return {station_name, {}, QString()};
    }
    TrackInfo track{parts.title, {}, station_name};
    if (!parts.artist.isEmpty()) {
        track.artists.append(parts.artist);
    }
    return track;
}

QString PlaybackStatusName(PlayState state) {
    switch (state) {
        case PlayState::Playing:
        case PlayState::Buffering:
        case PlayState::Transitioning:
            return QStringLiteral("Playing");
        case PlayState::Undefined:
        case PlayState::Stopped:
        case PlayState::Ready:
            break;
    }
    return QStringLiteral("Stopped");
}

bool HasNeighbourStation(int count, int current_index) {
    const bool selected = current_index >= 0 && current_index < count;
    return selected ? count > 1 : count > 0;
}

std::optional<int> NeighbourStation(int current_index, int step, int count) {
    if (count <= 0) {
        return std::nullopt;
    }
    if (current_index < 0 || current_index >= count) {
        return step > 0 ? 0 : count - 1;
    }
    // Both remainders: a step back from the first row is a negative one.
    return ((current_index + step) % count + count) % count;
}

}  // namespace kavro
