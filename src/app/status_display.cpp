/*
 * Turns player state and now-playing parts into the strip's texts and clamps the arrow keys'
 * volume steps; these are plain functions that the main window calls.
 */
#include "app/status_display.h"

#include <QStringList>

namespace kavro {

std::optional<QString> StatusText(PlayState state) {
    switch (state) {
        case PlayState::Playing:
            return QStringLiteral("playing...");
        case PlayState::Buffering:
            return QStringLiteral("buffering...");
        case PlayState::Transitioning:
            return QStringLiteral("connecting...");
        case PlayState::Ready:
            return QStringLiteral("press play...");
        case PlayState::Undefined:
        case PlayState::Stopped:
            break;
    }
    return std::nullopt;
}

// Empty station or title lines are dropped and the error comes last: station X, no title and error
// E give X, a line break, then Cannot play: E. All three empty give an empty string.
QString NowPlayingText(const QString& station, const QString& title, const QString& error) {
    QStringList lines;
    for (const QString& line : {station, title}) {
        if (!line.isEmpty()) {
            lines.append(line);
        }
    }
    if (!error.isEmpty()) {
        lines.append(QStringLiteral("Cannot play: %1").arg(error));
    }
    return lines.join(QLatin1Char('\n'));
}

// A step past either end stops there: 3 down gives 0, and 97 up gives 100.
int VolumeStepDown(int value) {
    const int n = value - kVolumeKeyStep;
    return n <= 0 ? 0 : n;
}

int VolumeStepUp(int value) {
    const int n = value + kVolumeKeyStep;
    return n >= 100 ? 100 : n;
}

}  // namespace kavro
