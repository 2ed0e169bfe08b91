/*
 * Defines the controller's parameters and answers questions about them by id. The Table
 * constructor fills one entry per id with name, unit, range and default, and runs on the first
 * call of HalvardParameterTable. ParameterValueNames and ShowsOffAtZero work from the id alone and
 * never read that table, so a range changed in Table needs its name list changed with it. The name
 * lists and the generated gate names are file-level constants, and callers get pointers into them.
 */
#include "plugins/HalvardController/HalvardControllerParameters.h"

#include "runtime/au/ParameterTableBuilder.h"

#include <cstdio>

namespace QndlTidelockHalvardController {

namespace {

constexpr size_t kNameCapacity = 32; // bytes per gate name, NUL included

// In these arrays the index is the parameter's value, so the order carries meaning and the length
// must be the maximum set in Table plus one. Note Priority, for example, runs 0 to 2 and has three
// names.
const char* const kPriorityNames[] = {"Newest", "Lowest", "Highest"};
const char* const kRetriggerNames[] = {"Retrig On", "Retrig Off"};
const char* const kSwingTypeNames[] = {"16", "8"};
const char* const kInputThruNames[] = {"Off", "1/2", "3/4", "5/6", "7/8"};
const char* const kInputNames[] = {"Off", "1", "2", "3", "4", "5", "6", "7", "8"};
const char* const kInputModeNames[] = {"Unipolar", "Bipolar"};
const char* const kCategoryNames[] = {"Cat A", "Cat B"};
const char* const kOutChannelNames[] = {"Off", "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                        "9",   "10", "11", "12", "13", "14", "15", "16", "Omni"};
// Value 0 is "Off" and there is no entry for one voice, so from value 1 on the name is the value
// plus one: 1 reads "2" and 7 reads "8".
const char* const kPolyphonyNames[] = {"Off", "2", "3", "4", "5", "6", "7", "8"};
// Also the source of entries 1 to 5 of the gate output names in GateNames, so a change here shows
// in both lists.
const char* const kVelOutputNames[] = {"Off", "Output 1", "Output 2", "Output 3", "Output 4", "Output 5"};

const QN::ValueStrings kPriorityStrings = QN::MakeValueStrings(kPriorityNames);
const QN::ValueStrings kRetriggerStrings = QN::MakeValueStrings(kRetriggerNames);
const QN::ValueStrings kSwingTypeStrings = QN::MakeValueStrings(kSwingTypeNames);
const QN::ValueStrings kInputThruStrings = QN::MakeValueStrings(kInputThruNames);
const QN::ValueStrings kInputStrings = QN::MakeValueStrings(kInputNames);
const QN::ValueStrings kInputModeStrings = QN::MakeValueStrings(kInputModeNames);
const QN::ValueStrings kCategoryStrings = QN::MakeValueStrings(kCategoryNames);
const QN::ValueStrings kOutChannelStrings = QN::MakeValueStrings(kOutChannelNames);
// "Off", "1" .. "16": the first 17 names of "MIDI Out MIDI Channel".
const QN::ValueStrings kChanneliseStrings{kOutChannelNames, 17};
const QN::ValueStrings kPolyphonyStrings = QN::MakeValueStrings(kPolyphonyNames);
const QN::ValueStrings kVelOutputStrings = QN::MakeValueStrings(kVelOutputNames);

// "Off", "Output 1" .. "Output 5", "Gates 1/1" .. "Gates 5/8" in one array: the gate names alone
// start at entry 6, the gate names after "Off" are entries 5 ("Off") .. 45 of a second array.
struct GateNames {
    // Storage for the generated names. The pointer arrays below point into it, so a copied
    // GateNames would still refer to the text of the object it was copied from.
    char text[kGateCount][kNameCapacity] = {};
    const char* gateOutput[1 + kByteCount + kGateCount] = {}; // "Ch c Gate Output"
    const char* offAndGates[1 + kGateCount] = {};             // "Input k To Gate"
    QN::ValueStrings gateOutputStrings{};
    QN::ValueStrings gatesStrings{}; // "MIDI Out Output"
    QN::ValueStrings offAndGatesStrings{};

    GateNames() {
        gateOutput[0] = "Off";
        offAndGates[0] = "Off";
        for (int n = 0; n < kByteCount; ++n)
            gateOutput[1 + n] = kVelOutputNames[1 + n];
        for (int g = 0; g < kGateCount; ++g) {
            // Gate g counts through all groups from 0. For g = 10 the group is 10 / 8 + 1 = 2 and
            // the gate 10 % 8 + 1 = 3, giving "Gates 2/3".
            std::snprintf(text[g], kNameCapacity, "Gates %d/%d", g / 8 + 1, g % 8 + 1);
            // The gates follow "Off" and the five outputs, so g = 0 lands at value 6 and g = 39 at
            // value 45, the maximum of "Gate Output".
            gateOutput[1 + kByteCount + g] = text[g];
            offAndGates[1 + g] = text[g];
        }
        gateOutputStrings = {gateOutput, 1 + kByteCount + kGateCount};
        // Starts one entry late to leave out "Off": value 0 reads "Gates 1/1" and value 39 "Gates
        // 5/8". Both lists share one array.
        gatesStrings = {offAndGates + 1, kGateCount};
        offAndGatesStrings = {offAndGates, 1 + kGateCount};
    }
};

// Must outlive every user of the names, since ParameterValueNames returns addresses inside this
// object.
const GateNames kGateNames;

// Name and Set are used together where the name comes from a pattern, Fixed where it is a literal.
// The numbers after the unit are minimum, maximum and default.
struct Table : QN::ParameterTableBuilder<kParameterCount> {
    Table() {
        constexpr int32_t kIndexed = kAudioUnitParameterUnit_Indexed;
        constexpr int32_t kBoolean = kAudioUnitParameterUnit_Boolean;
        constexpr int32_t kNote = kAudioUnitParameterUnit_MIDINoteNumber;
        constexpr int32_t kMs = kAudioUnitParameterUnit_Milliseconds;
        for (int n = 0; n < kByteCount; ++n) {
            Name(kFirstOutput + n, "Output %d", n + 1);
            Set(kFirstOutput + n, kIndexed, 0, 255, 0);
        }
        Fixed(kOSCPortOffset, "OSC Port Offset", kIndexed, 0, 100, 0);
        Fixed(kTestSignal, "Test Signal", kIndexed, 0, kTestSignalCount, 0);
        // Indexed by ChannelSetting, so the order must match that enum. A name out of place would
        // label another setting's range.
        static const char* const kChannelNames[kChannelSettings] = {
            "MIDI Channel", "Range Min", "Range Max", "Gate Output", "Vel Output", "Note Priority", "Retrigger Mode"};
        for (int c = 0; c < kCvChannels; ++c) {
            for (int s = 0; s < kChannelSettings; ++s)
                Name(ChannelParameter(c, static_cast<ChannelSetting>(s)), "Ch %d %s", c + 1, kChannelNames[s]);
            // Value 0 is off and 1 to 16 are MIDI channels. By default the first pitch channel
            // listens on channel 1 and the second is off.
            Set(ChannelParameter(c, kChannelMidi), kIndexed, 0, 16, c == 0 ? 1 : 0);
            Set(ChannelParameter(c, kChannelRangeMin), kNote, 0, 127, 48);
            Set(ChannelParameter(c, kChannelRangeMax), kNote, 0, 127, 108);
            // Values are 0 for off, 1 to 5 for a whole output and 6 to 45 for a single gate. The
            // defaults 3 and 4 therefore read "Output 3" and "Output 4".
            Set(ChannelParameter(c, kChannelGateOutput), kIndexed, 0, kByteCount + kGateCount, c == 0 ? 3 : 4);
            Set(ChannelParameter(c, kChannelVelOutput), kIndexed, 0, kByteCount, 0);
            Set(ChannelParameter(c, kChannelPriority), kIndexed, 0, 2, 0);
            Set(ChannelParameter(c, kChannelRetrigger), kIndexed, 0, 1, 0);
        }
        for (int n = 0; n < kGroupCount; ++n) {
            Name(GroupChannel(n), "Gates %d MIDI Channel", n + 1);
            Set(GroupChannel(n), kIndexed, 0, 16, 0);
            Name(GroupBaseNote(n), "Gates %d Base Note", n + 1);
            Set(GroupBaseNote(n), kNote, 0, 127, 48);
            for (int k = 0; k < kGatesPerGroup; ++k) {
                // Ids run gate by gate within a group: n = 1, k = 2 is id 58 + 8 + 2 = 68, named
                // "Trigger 2/3 Length".
                Name(TriggerLength(n, k), "Trigger %d/%d Length", n + 1, k + 1);
                Set(TriggerLength(n, k), kMs, 0, 100, 0);
            }
            for (int a = 0; a < kAccentsPerGroup; ++a) {
                // Accents belong to the even gates, so a = 0 to 3 is named with gate 2, 4, 6 and
                // 8.
                Name(Accent(n, a), "Accent %d/%d", n + 1, 2 * a + 2);
                Set(Accent(n, a), kBoolean, 0, 1, 0);
            }
        }
        Fixed(kByte1, "Byte 1", kIndexed, 0, 255, 248);
        Fixed(kByte2, "Byte 2", kIndexed, 0, 127, 0);
        Fixed(kByte3, "Byte 3", kIndexed, 0, 127, 0);
        Fixed(kBytes, "Bytes", kIndexed, 1, 3, 1);
        Fixed(kSend, "Send", kBoolean, 0, 1, 0);
        Fixed(kMidiOutChannel, "MIDI Out MIDI Channel", kIndexed, 0, 17, 0);
        // Unlike the other gate choices this one has no "Off": the value is the gate counted from
        // 0, hence the maximum of kGateCount - 1.
        Fixed(kMidiOutOutput, "MIDI Out Output", kIndexed, 0, kGateCount - 1, 0);
        Fixed(kMidiOutClock, "MIDI Out Clock", kBoolean, 0, 1, 0);
        Fixed(kMidiClockSwing, "MIDI Clock Swing", kAudioUnitParameterUnit_Percent, 0, 100, 50);
        Fixed(kMidiClockSwingType, "MIDI Clock Swing Type", kIndexed, 0, 1, 0);
        Fixed(kUnused0, "Unused0", kIndexed, 0, 3, 0);
        Fixed(kUnused1, "Unused1", kIndexed, 0, 39, 0);
        Fixed(kUnused2, "Unused2", kAudioUnitParameterUnit_Percent, 0, 100, 50);
        Fixed(kUnused3, "Unused3", kIndexed, 0, 1, 0);
        // The default 1 reads "1/2", so the first input pair is passed through unless the user
        // turns this off.
        Fixed(kInputThru, "Input Thru", kIndexed, 0, 4, 1);
        for (int n = 0; n < kByteCount; ++n) {
            Name(kFirstInput + n, "Input %d", n + 1);
            Set(kFirstInput + n, kIndexed, 0, kInputChannels, 0);
            Name(kFirstInputMode + n, "Input Mode %d", n + 1);
            Set(kFirstInputMode + n, kIndexed, 0, 1, 0);
        }
        Fixed(kMidiClockOffset, "MIDI Clock Offset", kMs, -100, 100, 0);
        Fixed(kUnused4, "Unused4", kMs, -100, 100, 0);
        Fixed(kMidiOutChannelise, "MIDI Out Channelise", kIndexed, 0, 16, 0);
        for (int k = 0; k < kInputChannels; ++k) {
            Name(InputToGate(k), "Input %d To Gate", k + 1);
            Set(InputToGate(k), kIndexed, 0, kGateCount, 0);
        }
        Fixed(kInterfaceCategory, "Interface Category", kIndexed, 0, 1, 0);
        Fixed(kMidiOutPolyphony, "MIDI Out Polyphony", kIndexed, 0, 7, 0);
        Fixed(kUseMidiSPP, "Use MIDI SPP", kBoolean, 0, 1, 0);
        Fixed(kMatchNoteOffs, "Match Note Offs", kBoolean, 0, 1, 0);
        Fixed(kDelayStartSlice, "Delay Start Slice", kBoolean, 0, 1, 0);
        Fixed(kDelayStopSlice, "Delay Stop Slice", kBoolean, 0, 1, 0);
    }
};

} // namespace

// The local static is built on the first call, which the language makes safe against concurrent
// first calls. Later calls return the same array.
const QndlParamInfo* HalvardParameterTable() {
    static const Table table;
    return table.infos;
}

// Tests the repeated parameters by loop or id range and the single ones by switch. The result
// belongs to this file and must not be freed; an id without names, or outside the table, gives
// null.
const QN::ValueStrings* ParameterValueNames(int id) {
    // The settings of one channel are seven ids apart from those of the next, so each is compared
    // singly: "Gate Output" is id 10 for the first channel and 17 for the second.
    for (int c = 0; c < kCvChannels; ++c) {
        if (id == ChannelParameter(c, kChannelGateOutput))
            return &kGateNames.gateOutputStrings;
        if (id == ChannelParameter(c, kChannelVelOutput))
            return &kVelOutputStrings;
        if (id == ChannelParameter(c, kChannelPriority))
            return &kPriorityStrings;
        if (id == ChannelParameter(c, kChannelRetrigger))
            return &kRetriggerStrings;
    }
    if (id >= kFirstInput && id < kFirstInput + kByteCount)
        return &kInputStrings;
    if (id >= kFirstInputMode && id < kFirstInputMode + kByteCount)
        return &kInputModeStrings;
    if (id >= kFirstInputToGate && id < kFirstInputToGate + kInputChannels)
        return &kGateNames.offAndGatesStrings;
    switch (id) {
    case kMidiOutChannel: return &kOutChannelStrings;
    case kMidiOutOutput: return &kGateNames.gatesStrings;
    case kMidiClockSwingType: return &kSwingTypeStrings;
    case kInputThru: return &kInputThruStrings;
    case kMidiOutChannelise: return &kChanneliseStrings;
    case kInterfaceCategory: return &kCategoryStrings;
    case kMidiOutPolyphony: return &kPolyphonyStrings;
    default: return nullptr;
    }
}

// Covers parameters that have no value names of their own; lists that contain "Off" come from
// ParameterValueNames. The case labels are spelled out per channel and group, so raising
// kCvChannels or kGroupCount needs new labels here.
bool ShowsOffAtZero(int id) {
    switch (id) {
    case kOSCPortOffset:
    case kTestSignal:
    case ChannelParameter(0, kChannelMidi):
    case ChannelParameter(1, kChannelMidi):
    case GroupChannel(0):
    case GroupChannel(1):
    case GroupChannel(2):
    case GroupChannel(3):
    case GroupChannel(4): return true;
    // The trigger lengths, ids 58 to 97. The end is exclusive: 58 + 5 * 8 = 98 is already "MIDI
    // Out Channelise".
    default: return id >= kFirstTriggerLength && id < kFirstTriggerLength + kGroupCount * kGatesPerGroup;
    }
}

} // namespace QndlTidelockHalvardController
