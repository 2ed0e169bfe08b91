#pragma once
// The Corvel controller's parameter table: ids, the generated table, the value names and which
// parameters show "Off" at 0.
#include "plugins/ExpanderController/ExpanderControllerLayout.h"
#include "plugins/expander/GateGroups.h"
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

#include <cstdint>

namespace QndlTidelockCorvelController {

constexpr int kByteCount = 6;  // data bytes of the Corvel frame, "Output 1" .. "Output 6"
constexpr int kGroupCount = 6; // gate groups, one per data byte
constexpr int kGatesPerGroup = QndlTidelockExpander::kGatesPerGroup;
constexpr int kGateCount = kGroupCount * kGatesPerGroup;                 // "Gates 1/1" .. "Gates 6/8"
constexpr int kAccentsPerGroup = QndlTidelockExpander::kAccentsPerGroup; // accents of gates 2, 4, 6, 8
constexpr int kInputChannels = 8;                                        // over the four stereo input buses

enum ParameterId : int {
    kFirstOutput = 0, // "Output 1" .. "Output 6"
    kOSCPortOffset = 6,
    kTestSignal = 7,
    kFirstGroupChannel = 8,  // group n (0-based) at 8 + 2n
    kFirstGroupBaseNote = 9, // group n at 9 + 2n
    kByte1 = 20,
    kByte2 = 21,
    kByte3 = 22,
    kBytes = 23,
    kSend = 24,
    kMidiOutChannel = 25,
    kMidiOutOutput = 26,
    kMidiOutClock = 27,
    kMidiClockSwing = 28,
    kMidiClockSwingType = 29,
    kInputThru = 30,
    kMidiClockOffset = 31,
    kFirstTriggerLength = 32, // group n, gate k (0-based) at 32 + 8n + k
    kMidiOutChannelise = 80,
    kFirstAccent = 81,       // group n, accent a (gate 2a + 2, 0-based a) at 81 + 4n + a
    kFirstInputToGate = 105, // input channel k (0-based) at 105 + k
    kInterfaceCategory = 113,
    kMidiOutPolyphony = 114,
    kUseMidiSPP = 115,
    kMatchNoteOffs = 116,
    kDelayStartSlice = 117,
    kDelayStopSlice = 118,
    kParameterCount = 119
};

constexpr int kTestSignalCount = 4; // "Test Signal" 1 .. 4

constexpr int GroupChannel(int group) { return kFirstGroupChannel + 2 * group; }
constexpr int GroupBaseNote(int group) { return kFirstGroupBaseNote + 2 * group; }
constexpr int TriggerLength(int group, int gate) { return kFirstTriggerLength + kGatesPerGroup * group + gate; }
constexpr int Accent(int group, int accent) { return kFirstAccent + kAccentsPerGroup * group + accent; }
constexpr int InputToGate(int input) { return kFirstInputToGate + input; }

// Where the MIDI-out engine and the gate groups read their parameters, and the Corvel frame.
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
                                                                           QndlTidelockExpander::FrameLayout::kCorvel,
                                                                           QndlTidelockExpander::SerialTiming::kCorvel,
                                                                           kGateCount};
static_assert(kLayout.TriggerLength(kGroupCount - 1, kGatesPerGroup - 1) == kMidiOutChannelise - 1, "table order");
static_assert(kLayout.Accent(kGroupCount - 1, kAccentsPerGroup - 1) == kFirstInputToGate - 1, "table order");
static_assert(kGroupCount <= QndlTidelockExpander::kMaxGateGroups, "gate groups");

// The table, built once from the name patterns; valid for the module's life.
const QndlParamInfo* CorvelParameterTable();
extern const QndlPreset qnPresets[1];

// The value names of an enumerated parameter, or none.
const QN::ValueStrings* ParameterValueNames(int id);

// True for the parameters whose value 0 reads "Off" (and that have display strings at all).
bool ShowsOffAtZero(int id);

} // namespace QndlTidelockCorvelController
