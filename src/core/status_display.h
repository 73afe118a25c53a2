// What the strip shows of the player: the status text for a state, and the
// volume steps of the arrow keys. Pure functions over plain values.
#pragma once

#include <optional>

#include <QString>

#include "core/player_control.h"

namespace kavro {

// The status label's text for a state; empty for states that leave it as it is.
// `failed`: the player gave up on the station (it has a reason to show), which
// the strip must not present as a station merely waiting for Play.
std::optional<QString> StatusText(PlayState state, bool failed = false);

// A stream title can run to kilobytes; the tooltip would then span the screen.
inline constexpr qsizetype kTooltipLineLimit = 100;

// `line` cut to at most `limit` characters, the last of them an ellipsis when
// anything was cut.
QString ElideLine(const QString& line, qsizetype limit);

// The status display's tooltip as plain text: the station, what it plays now, and
// why it could not play, each line elided at kTooltipLineLimit. Empty lines are
// left out.
QString NowPlayingText(const QString& station, const QString& title, const QString& error);

// Plain text as a tooltip's rich text: escaped, so that nothing from outside is
// read as markup, one tooltip line for each line of text and no other breaks.
// Tooltips wrap long rich text on their own; a break after a dash then began the
// next line with a space that could not be dropped.
QString UnwrappedTooltip(const QString& plain);

inline constexpr int kVolumeKeyStep = 5;

// One arrow-key step of the volume, kept within 0 to 100.
int VolumeStepDown(int value);
int VolumeStepUp(int value);

// A mouse wheel turns in eighths of a degree, 120 to a notch; touchpads send
// fractions of a notch. The whole notches of `delta` and of what `rest` kept
// from before, positive away from the user; `rest` keeps the new remainder.
// Turning the other way drops what was left over.
int TakeWheelNotches(int& rest, int delta);

// The volume after `notches` wheel notches: an arrow-key step each, within 0 to 100.
int VolumeAfterWheel(int value, int notches);

}  // namespace kavro
