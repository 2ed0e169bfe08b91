#pragma once
// Fills the voice kernel's settings from the Voice Controller's parameters.
#include "plugins/VoiceController/VoiceSettings.h"

class QndlAuBase;

namespace QndlTidelockVoiceController {

// An indexed parameter's plain value as an index within lo..hi; NaN reads as lo.
int IndexValue(float plain, int lo, int hi);

// Reads every parameter the voice uses. Audio thread, block rate.
void ReadVoiceSettings(const QndlAuBase& plugin, float sampleRate, VoiceSettings& settings);

} // namespace QndlTidelockVoiceController
