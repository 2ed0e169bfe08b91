/*
 * Defines the one touch table that the whole process shares.
 */
#include "runtime/osc/SoundplaneData.h"

namespace QN {

SoundplaneTouch gSoundplaneData[kSoundplaneTouches];

} // namespace QN
