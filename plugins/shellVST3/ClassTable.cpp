#include "plugins/shellVST3/ClassTable.h"
#include "plugins/shellVST3/ClassIds.h"

#include "plugins/CorvelController/QndlTidelockCorvelController.h"
#include "plugins/DC/QndlTidelockDC.h"
#include "plugins/DunnetCombiner/QndlTidelockDunnetCombiner.h"
#include "plugins/FenrowCombiner/QndlTidelockFenrowCombiner.h"
#include "plugins/HalvardController/QndlTidelockHalvardController.h"
#include "plugins/Sync/QndlTidelockSync.h"
#include "plugins/Trigger/QndlTidelockTrigger.h"
#include "plugins/VoiceController/QndlTidelockVoiceController.h"

namespace QndlShell {

const ClassRow kClassTable[] = {
    {"TL DC", "Fx", &DCProcessorUID, &QndlTidelockDC::QndlTidelock::createInstance},
    {"TL Step LFO", "Fx", &StepLFOProcessorUID, nullptr},
    {"TL Voice Controller", "Fx", &VoiceControllerProcessorUID,
     &QndlTidelockVoiceController::QndlTidelock::createInstance},
    {"TL Voice Controller", "Instrument", &VoiceControllerVstiProcessorUID,
     &QndlTidelockVoiceController::QndlTidelock::createInstanceVsti},
    {"TL AC Encoder", "Fx", &ACEncoderProcessorUID, nullptr},
    {"TL AC Encoder (6ch)", "Fx", &ACEncoder6ProcessorUID, nullptr},
    {"TL CV Input", "Fx", &CVInputProcessorUID, nullptr},
    {"TL CV To MIDI", "Fx", &CVToMIDIProcessorUID, nullptr},
    {"TL CV To OSC", "Fx", &CVToOSCProcessorUID, nullptr},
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
    {"TL Follower", "Fx", &FollowerProcessorUID, nullptr},
    {"TL Function", "Fx", &FunctionProcessorUID, nullptr},
    {"TL Learner", "Instrument", &LearnerProcessorUID, nullptr},
    {"TL LFO", "Fx", &LFOProcessorUID, nullptr},
    {"TL Quantizer", "Fx", &QuantizerProcessorUID, nullptr},
    {"TL SMUX", "Fx", &SMUXProcessorUID, nullptr},
    {"TL Soundplane", "Instrument", &SoundplaneProcessorUID, nullptr},
    {"TL Sync", "Fx", &SyncProcessorUID, &QndlTidelockSync::QndlTidelock::createInstance},
    {"TL Sync", "Instrument", &SyncVstiProcessorUID, &QndlTidelockSync::QndlTidelock::createInstanceVsti},
    {"TL Trigger", "Fx", &TriggerProcessorUID, &QndlTidelockTrigger::QndlTidelock::createInstance},
    {"TL Trigger", "Instrument", &TriggerVstiProcessorUID, &QndlTidelockTrigger::QndlTidelock::createInstanceVsti},
};

const size_t kClassTableSize = sizeof(kClassTable) / sizeof(kClassTable[0]);

} // namespace QndlShell
