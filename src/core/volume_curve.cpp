/*
 * Maps a 0..100 volume to gain as the cube of volume / 100.
 */
#include "core/volume_curve.h"

#include <algorithm>

namespace kavro {

double VolumeGain(int volume) {
    const double level = std::clamp(volume, 0, 100) / 100.0;
    return level * level * level;
}

}  // namespace kavro
