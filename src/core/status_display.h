// What the strip shows of the player: the status text for a state, and the
// volume steps of the arrow keys. Pure functions over plain values.
#pragma once

#include <optional>

#include <QString>

#include "core/player_control.h"

namespace kavro {

// The status label's text for a state; empty for states that leave it as it is.
std::optional<QString> StatusText(PlayState state);

// A stream title can run to kilobytes; the tooltip would then span the screen.
inline constexpr qsizetype kTooltipLineLimit = 100;

// `line` cut to at most `limit` characters, the last of them an ellipsis when
// anything was cut.
QString ElideLine(const QString& line, qsizetype limit);

// The status display's tooltip as plain text: the station, what it plays now, and
// why it could not play, each line elided at kTooltipLineLimit. Empty lines are
// left out.
QString NowPlayingText(const QString& station, const QString& title, const QString& error);

inline constexpr int kVolumeKeyStep = 5;

// One arrow-key step of the volume, kept within 0 to 100.
int VolumeStepDown(int value);
int VolumeStepUp(int value);

}  // namespace kavro
