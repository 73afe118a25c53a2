#include "core/now_playing.h"

namespace kavro {

namespace {

bool IsSeparatorAt(const QString& text, qsizetype i) {
    const bool space_before = i == 0 || text.at(i - 1).isSpace();
    const bool space_after = i + 1 == text.size() || text.at(i + 1).isSpace();
    return text.at(i) == QLatin1Char('-') && space_before && space_after;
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
    const IcyTitleParts parts = SplitIcyTitle(icy_title);
    if (parts.title.isEmpty()) {
        return {station.trimmed(), {}, QString()};
    }
    TrackInfo track{parts.title, {}, station.trimmed()};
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

}  // namespace kavro
