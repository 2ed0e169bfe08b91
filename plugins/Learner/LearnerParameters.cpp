/*
 * Constant tables for the Learner's two parameters: their ranges and defaults, the single preset
 * and the value names.
 */
#include "plugins/Learner/LearnerParameters.h"

namespace QndlTidelockLearner {

const QndlParamInfo astParamInfos[kParameterCount] = {
    {"OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
    {"Send OSC", kAudioUnitParameterUnit_Indexed, 0, 3, 0},
};

const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

// Indexed by the parameter's value, so the order must match SendOSCMode.
const char* const kSendOSCNames[4] = {"Off", "Long", "Compact", "Short"};

} // namespace QndlTidelockLearner
