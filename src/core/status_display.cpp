/*
 * Turns player state and strip input into what the strip shows: a fixed word for each play state,
 * a tooltip of up to three plain lines, and volume changes from arrow keys and the mouse wheel.
 * NowPlayingText gives plain lines, which UnwrappedTooltip turns into escaped rich text. For the
 * wheel, the caller keeps one `rest` integer across events, passes it to TakeWheelNotches, then
 * hands the notches to VolumeAfterWheel.
 */
#include "core/status_display.h"

#include <algorithm>

#include <QCoreApplication>
#include <QStringList>

namespace kavro {

std::optional<QString> StatusText(PlayState state, bool failed) {
    switch (state) {
        case PlayState::Playing:
            return QStringLiteral("playing...");
        case PlayState::Buffering:
            return QStringLiteral("buffering...");
        case PlayState::Transitioning:
            return QStringLiteral("connecting...");
        case PlayState::Ready:
            // Like the other states' texts, the same in every language.
            return failed ? QStringLiteral("failed...") : QStringLiteral("press play...");
        case PlayState::Stopped:
            // Without a text of its own the strip went on saying "playing..." after Stop.
            return QCoreApplication::translate("StatusDisplay", "stopped...");
        case PlayState::Undefined:
            break;
    }
    // Undefined, or any value outside the enum, gives nothing, and the label keeps its text.
    return std::nullopt;
}

QString ElideLine(const QString& line, qsizetype limit) {
    if (line.size() <= limit) {
        return line;
    }
    // The ellipsis takes the last place: a 150-character line with limit 100 keeps 99 characters
    // plus the ellipsis. When the 99th is a high surrogate, 98 are kept.
    qsizetype length = limit - 1;
    // Never half of a surrogate pair before the ellipsis.
    if (length > 0 && line.at(length - 1).isHighSurrogate()) {
        --length;
    }
    return line.left(length) + QChar(0x2026);
}

QString NowPlayingText(const QString& station, const QString& title, const QString& error) {
    QStringList lines;
    for (const QString& line : {station, title}) {
        if (!line.isEmpty()) {
            lines.append(ElideLine(line, kTooltipLineLimit));
        }
    }
    if (!error.isEmpty()) {
        // The prefix is added before eliding, so it counts toward the limit.
        lines.append(ElideLine(QStringLiteral("Cannot play: %1").arg(error), kTooltipLineLimit));
    }
    return lines.join(QLatin1Char('\n'));
}

QString UnwrappedTooltip(const QString& plain) {
    if (plain.isEmpty()) {
        return plain;
    }
    // Each line is escaped on its own and joined with <br>, so each newline becomes exactly one
    // break.
    QStringList lines = plain.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = line.toHtmlEscaped();
    }
    return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

int VolumeStepDown(int value) {
    // Volume 3 steps down to 0, not -2.
    const int n = value - kVolumeKeyStep;
    return n <= 0 ? 0 : n;
}

int VolumeStepUp(int value) {
    const int n = value + kVolumeKeyStep;
    return n >= 100 ? 100 : n;
}

namespace {
constexpr int kWheelNotch = 120;
}  // namespace

int TakeWheelNotches(int& rest, int delta) {
    // A turn the other way drops the old remainder: with rest 60 and delta -30, the total is -30,
    // not 30.
    if ((rest > 0 && delta < 0) || (rest < 0 && delta > 0)) {
        rest = 0;
    }
    const int total = rest + delta;
    // With rest 0 and delta 200, one notch is taken and 80 kept; a following 40 makes 120, one
    // more notch, rest 0. With delta -200, the result is -1 with rest -80.
    const int notches = total / kWheelNotch;  // toward zero: a part notch waits
    rest = total - notches * kWheelNotch;
    return notches;
}

int VolumeAfterWheel(int value, int notches) {
    // The product is computed in long long, so a huge notch count cannot overflow before the
    // clamp; 90 with 3 notches gives 105, kept at 100.
    const long long moved =
        static_cast<long long>(value) + static_cast<long long>(notches) * kVolumeKeyStep;
    return static_cast<int>(std::clamp<long long>(moved, 0, 100));
}

}  // namespace kavro
