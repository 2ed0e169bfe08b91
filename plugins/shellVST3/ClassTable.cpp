/*
 * Binds each plug-in's name, host category, identifier and create function into one constant
 * table. The factory walks it from first to last and registers each row that has a create
 * function, so the row order is the registration order. Rows hold the addresses of the identifiers
 * and functions, not copies; the identifier's bytes are read only when the factory builds the
 * class information. Adding a class therefore means an identifier, a row here and the header that
 * declares its create function.
 */
#include "plugins/shellVST3/ClassTable.h"
#include "plugins/shellVST3/ClassIds.h"

#include "plugins/ACEncoder/QndlTidelockACEncoder.h"
#include "plugins/CVInput/QndlTidelockCVInput.h"
#include "plugins/CVToMIDI/QndlTidelockCVToMIDI.h"
#include "plugins/CVToOSC/QndlTidelockCVToOSC.h"
#include "plugins/CorvelController/QndlTidelockCorvelController.h"
#include "plugins/DC/QndlTidelockDC.h"
#include "plugins/DunnetCombiner/QndlTidelockDunnetCombiner.h"
#include "plugins/FenrowCombiner/QndlTidelockFenrowCombiner.h"
#include "plugins/Follower/QndlTidelockFollower.h"
#include "plugins/Function/QndlTidelockFunction.h"
#include "plugins/HalvardController/QndlTidelockHalvardController.h"
#include "plugins/LFO/QndlTidelockLFO.h"
#include "plugins/Learner/QndlTidelockLearner.h"
#include "plugins/Quantizer/QndlTidelockQuantizer.h"
#include "plugins/SMUX/QndlTidelockSMUX.h"
#include "plugins/Soundplane/QndlTidelockSoundplane.h"
#include "plugins/StepLFO/QndlTidelockStepLFO.h"
#include "plugins/Sync/QndlTidelockSync.h"
#include "plugins/Trigger/QndlTidelockTrigger.h"
#include "plugins/VoiceController/QndlTidelockVoiceController.h"

namespace QndlShell {

// Five plug-ins appear twice under the same name, once as "Fx" with createInstance and once as
// "Instrument" with createInstanceVsti; the identifiers and the category tell the two apart.
// Identifier and create function must match within a row, or a host that asks for one class gets
// another. Learner and Soundplane exist only as instruments and use the plain createInstance. The
// six-channel AC Encoder is a class of its own, from a separate namespace. The declaration in the
// header gives this const array external linkage, which the factory needs to reach it.
const ClassRow kClassTable[] = {
    {"TL DC", "Fx", &DCProcessorUID, &QndlTidelockDC::QndlTidelock::createInstance},
    {"TL Step LFO", "Fx", &StepLFOProcessorUID, &QndlTidelockStepLFO::QndlTidelock::createInstance},
    {"TL Voice Controller", "Fx", &VoiceControllerProcessorUID,
     &QndlTidelockVoiceController::QndlTidelock::createInstance},
    {"TL Voice Controller", "Instrument", &VoiceControllerVstiProcessorUID,
     &QndlTidelockVoiceController::QndlTidelock::createInstanceVsti},
    {"TL AC Encoder", "Fx", &ACEncoderProcessorUID, &QndlTidelockACEncoder::QndlTidelock::createInstance},
    {"TL AC Encoder (6ch)", "Fx", &ACEncoder6ProcessorUID, &QndlTidelockACEncoder6::QndlTidelock::createInstance},
    {"TL CV Input", "Fx", &CVInputProcessorUID, &QndlTidelockCVInput::QndlTidelock::createInstance},
    {"TL CV To MIDI", "Fx", &CVToMIDIProcessorUID, &QndlTidelockCVToMIDI::QndlTidelock::createInstance},
    {"TL CV To OSC", "Fx", &CVToOSCProcessorUID, &QndlTidelockCVToOSC::QndlTidelock::createInstance},
    {"TL Halvard Controller", "Fx", &HalvardControllerProcessorUID,
     &QndlTidelockHalvardController::QndlTidelock::createInstance},
    {"TL Halvard Controller", "Instrument", &HalvardControllerVstiProcessorUID,
     &QndlTidelockHalvardController::QndlTidelock::createInstanceVsti},
    {"TL Corvel Controller", "Fx", &CorvelControllerProcessorUID,
     &QndlTidelockCorvelController::QndlTidelock::createInstance},
    {"TL Corvel Controller", "Instrument", &CorvelControllerVstiProcessorUID,
     &QndlTidelockCorvelController::QndlTidelock::createInstanceVsti},
    {"TL Dunnet Combiner", "Fx", &DunnetCombinerProcessorUID,
     &QndlTidelockDunnetCombiner::QndlTidelock::createInstance},
    {"TL Fenrow Combiner", "Fx", &FenrowCombinerProcessorUID,
     &QndlTidelockFenrowCombiner::QndlTidelock::createInstance},
    {"TL Follower", "Fx", &FollowerProcessorUID, &QndlTidelockFollower::QndlTidelock::createInstance},
    {"TL Function", "Fx", &FunctionProcessorUID, &QndlTidelockFunction::QndlTidelock::createInstance},
    {"TL Learner", "Instrument", &LearnerProcessorUID, &QndlTidelockLearner::QndlTidelock::createInstance},
    {"TL LFO", "Fx", &LFOProcessorUID, &QndlTidelockLFO::QndlTidelock::createInstance},
    {"TL Quantizer", "Fx", &QuantizerProcessorUID, &QndlTidelockQuantizer::QndlTidelock::createInstance},
    {"TL SMUX", "Fx", &SMUXProcessorUID, &QndlTidelockSMUX::QndlTidelock::createInstance},
    {"TL Soundplane", "Instrument", &SoundplaneProcessorUID, &QndlTidelockSoundplane::QndlTidelock::createInstance},
    {"TL Sync", "Fx", &SyncProcessorUID, &QndlTidelockSync::QndlTidelock::createInstance},
    {"TL Sync", "Instrument", &SyncVstiProcessorUID, &QndlTidelockSync::QndlTidelock::createInstanceVsti},
    {"TL Trigger", "Fx", &TriggerProcessorUID, &QndlTidelockTrigger::QndlTidelock::createInstance},
    {"TL Trigger", "Instrument", &TriggerVstiProcessorUID, &QndlTidelockTrigger::QndlTidelock::createInstanceVsti},
};

// Computed here because the header declares the array without a length, so sizeof works only where
// the rows are visible. It follows the table by itself when rows are added or removed, now giving
// 26.
const size_t kClassTableSize = sizeof(kClassTable) / sizeof(kClassTable[0]);

} // namespace QndlShell
