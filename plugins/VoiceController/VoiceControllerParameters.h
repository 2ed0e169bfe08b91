#pragma once
// The Voice Controller's parameter table: the generated table and the value names.
#include "plugins/VoiceController/VoiceControllerIds.h"
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

namespace QndlTidelockVoiceController {

// The table, built once from the name patterns; valid for the module's life.
const QndlParamInfo* VoiceControllerParameterTable();
extern const QndlPreset qnPresets[1];

// The value names of an enumerated parameter, or none.
const QN::ValueStrings* ParameterValueNames(int id);

} // namespace QndlTidelockVoiceController
