/*
 * Declares the identifiers that the class table points to, one for each row. A VST 3 host
 * recognises a class by this value and saves it in projects, so a changed identifier makes
 * existing projects lose the plug-in.
 */
#pragma once
// The class identifiers of every class the module offers.
#include "pluginterfaces/base/funknown.h"

namespace QndlShell {
extern const Steinberg::FUID DCProcessorUID;
extern const Steinberg::FUID StepLFOProcessorUID;
extern const Steinberg::FUID VoiceControllerProcessorUID;
// The instrument form needs an identifier of its own, because a host would otherwise take it and
// the effect form for the same class.
extern const Steinberg::FUID VoiceControllerVstiProcessorUID;
extern const Steinberg::FUID ACEncoderProcessorUID;
extern const Steinberg::FUID ACEncoder6ProcessorUID;
extern const Steinberg::FUID CVInputProcessorUID;
extern const Steinberg::FUID CVToMIDIProcessorUID;
extern const Steinberg::FUID CVToOSCProcessorUID;
extern const Steinberg::FUID HalvardControllerProcessorUID;
extern const Steinberg::FUID HalvardControllerVstiProcessorUID;
extern const Steinberg::FUID CorvelControllerProcessorUID;
extern const Steinberg::FUID CorvelControllerVstiProcessorUID;
extern const Steinberg::FUID DunnetCombinerProcessorUID;
extern const Steinberg::FUID FenrowCombinerProcessorUID;
extern const Steinberg::FUID FollowerProcessorUID;
extern const Steinberg::FUID FunctionProcessorUID;
// Registered as an instrument although it has no separate Vsti identifier.
extern const Steinberg::FUID LearnerProcessorUID;
extern const Steinberg::FUID LFOProcessorUID;
extern const Steinberg::FUID QuantizerProcessorUID;
extern const Steinberg::FUID SMUXProcessorUID;
extern const Steinberg::FUID SoundplaneProcessorUID;
extern const Steinberg::FUID SyncProcessorUID;
extern const Steinberg::FUID SyncVstiProcessorUID;
extern const Steinberg::FUID TriggerProcessorUID;
extern const Steinberg::FUID TriggerVstiProcessorUID;
} // namespace QndlShell
