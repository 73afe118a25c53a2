// How the volume a user sets (0 to 100) maps to the gain applied to the samples.
#pragma once

namespace kavro {

// Cubic, as desktop mixers do, so equal steps sound like equal steps: 50 gives
// 0.125 of full amplitude. Values outside 0..100 are clamped.
double VolumeGain(int volume);

}  // namespace kavro
