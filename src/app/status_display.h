// What the strip shows of the player: the status text for a state, and the
// volume steps of the arrow keys. Pure functions over plain values.
#pragma once

#include <optional>

#include <QString>

#include "playback/player_control.h"

namespace kavro {

// The status label's text for a state; empty for states that leave it as it is.
std::optional<QString> StatusText(PlayState state);

inline constexpr int kVolumeKeyStep = 5;

// One arrow-key step of the volume, kept within 0 to 100.
int VolumeStepDown(int value);
int VolumeStepUp(int value);

}  // namespace kavro
