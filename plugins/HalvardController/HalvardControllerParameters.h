#pragma once
// The Halvard controller's parameter table: ids, the generated table, the value names, which
// parameters show "Off" at 0, and where the shared MIDI-out engine finds its parameters.
#include "plugins/ExpanderController/ExpanderControllerLayout.h"
#include "runtime/au/AudioUnitTypes.h"

#include <cstdint>

namespace QndlTidelockHalvardController {

constexpr int kByteCount = 5;  // "Output 1" .. "Output 5"
constexpr int kCvChannels = 2; // "Ch 1" and "Ch 2"
constexpr int kGroupCount = 5; // gate groups, one per data byte
constexpr int kGatesPerGroup = 8;
constexpr int kGateCount = kGroupCount * kGatesPerGroup; // "Gates 1/1" .. "Gates 5/8"
constexpr int kAccentsPerGroup = kGatesPerGroup / 2;
constexpr int kInputChannels = 8;
constexpr int kTestSignalCount = 5;

enum ParameterId : int {
    kFirstOutput = 0,
    kOSCPortOffset = 5,
    kTestSignal = 6,
    kFirstChannel = 7,        // channel c (0-based) at 7 + 7c: MIDI Channel, Range Min, Range Max,
                              // Gate Output, Vel Output, Note Priority, Retrigger Mode
    kFirstGroupChannel = 21,  // group n at 21 + 2n
    kFirstGroupBaseNote = 22, // group n at 22 + 2n
    kByte1 = 31,
    kByte2 = 32,
    kByte3 = 33,
    kBytes = 34,
    kSend = 35,
    kMidiOutChannel = 36,
    kMidiOutOutput = 37,
    kMidiOutClock = 38,
    kMidiClockSwing = 39,
    kMidiClockSwingType = 40,
    kUnused0 = 41,
    kUnused1 = 42,
    kUnused2 = 43,
    kUnused3 = 44,
    kInputThru = 45,
    kFirstInput = 46,     // "Input 1" .. "Input 5"
    kFirstInputMode = 51, // "Input Mode 1" .. "Input Mode 5"
    kMidiClockOffset = 56,
    kUnused4 = 57,
    kFirstTriggerLength = 58, // group n, gate k at 58 + 8n + k
    kMidiOutChannelise = 98,
    kFirstAccent = 99,       // group n, accent a at 99 + 4n + a
    kFirstInputToGate = 119, // input channel k at 119 + k
    kInterfaceCategory = 127,
    kMidiOutPolyphony = 128,
    kUseMidiSPP = 129,
    kMatchNoteOffs = 130,
    kDelayStartSlice = 131,
    kDelayStopSlice = 132,
    kParameterCount = 133
};

// The settings of pitch channel c (0-based).
enum ChannelSetting : int {
    kChannelMidi = 0,
    kChannelRangeMin = 1,
    kChannelRangeMax = 2,
    kChannelGateOutput = 3,
    kChannelVelOutput = 4,
    kChannelPriority = 5,
    kChannelRetrigger = 6,
    kChannelSettings = 7
};
constexpr int ChannelParameter(int c, ChannelSetting s) { return kFirstChannel + kChannelSettings * c + s; }
constexpr int GroupChannel(int n) { return kFirstGroupChannel + 2 * n; }
constexpr int GroupBaseNote(int n) { return kFirstGroupBaseNote + 2 * n; }
constexpr int TriggerLength(int n, int k) { return kFirstTriggerLength + kGatesPerGroup * n + k; }
constexpr int Accent(int n, int a) { return kFirstAccent + kAccentsPerGroup * n + a; }
constexpr int InputToGate(int k) { return kFirstInputToGate + k; }

constexpr QndlTidelockExpanderController::ExpanderControllerLayout kLayout{kByte1,
                                                                           kBytes,
                                                                           kSend,
                                                                           kMidiOutChannel,
                                                                           kMidiOutOutput,
                                                                           kMidiOutClock,
                                                                           kMidiClockSwing,
                                                                           kMidiClockSwingType,
                                                                           kMidiClockOffset,
                                                                           kMidiOutChannelise,
                                                                           kMidiOutPolyphony,
                                                                           kUseMidiSPP,
                                                                           kMatchNoteOffs,
                                                                           kDelayStartSlice,
                                                                           kDelayStopSlice,
                                                                           kTestSignal,
                                                                           kGroupCount,
                                                                           kFirstGroupChannel,
                                                                           kFirstGroupBaseNote,
                                                                           kFirstTriggerLength,
                                                                           kFirstAccent,
                                                                           QndlTidelockExpander::FrameLayout::kHalvard,
                                                                           QndlTidelockExpander::SerialTiming::kHalvard,
                                                                           kGateCount};

// The table, built once from the name patterns; valid for the module's life.
const QndlParamInfo* HalvardParameterTable();

// The value names of an enumerated parameter, or none.
const QN::ValueStrings* ParameterValueNames(int id);

// True for the parameters whose value 0 reads "Off".
bool ShowsOffAtZero(int id);

} // namespace QndlTidelockHalvardController
