/*
 * Builds the parameter table from name patterns and supplies the display names for its enumerated
 * values. The table and the name lists are function-local statics, made on first use and kept, so
 * the pointers handed out stay valid. A list has to hold as many names as its parameter has
 * values: the ranges set in Table and the lists in ParameterValueNames change together.
 */
#include "plugins/CorvelController/CorvelControllerParameters.h"

#include "runtime/au/ParameterTableBuilder.h"

#include <cstdio>

namespace QndlTidelockCorvelController {

namespace {

// Entries are addressed by id, so the calls need not follow id order: the accents from 81 up are
// set before Byte 1 at 20.
struct Table : QN::ParameterTableBuilder<kParameterCount> {
    Table() {
        for (int n = 0; n < kByteCount; ++n) {
            Name(kFirstOutput + n, "Output %d", n + 1);
            Set(kFirstOutput + n, kAudioUnitParameterUnit_Indexed, 0, 255, 0);
        }
        Fixed(kOSCPortOffset, "OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0);
        Fixed(kTestSignal, "Test Signal", kAudioUnitParameterUnit_Indexed, 0, kTestSignalCount, 0);
        // A group's ids are spread over several blocks. For n = 1 the channel is 10, the base note
        // 11, the trigger lengths 40 to 47 and the accents 85 to 88.
        for (int n = 0; n < kGroupCount; ++n) {
            Name(GroupChannel(n), "Gates %d MIDI Channel", n + 1);
            Set(GroupChannel(n), kAudioUnitParameterUnit_Indexed, 0, 16, 0);
            Name(GroupBaseNote(n), "Gates %d Base Note", n + 1);
            Set(GroupBaseNote(n), kAudioUnitParameterUnit_MIDINoteNumber, 0, 127, 48);
            for (int k = 0; k < kGatesPerGroup; ++k) {
                Name(TriggerLength(n, k), "Trigger %d/%d Length", n + 1, k + 1);
                Set(TriggerLength(n, k), kAudioUnitParameterUnit_Milliseconds, 0, 100, 0);
            }
            for (int a = 0; a < kAccentsPerGroup; ++a) {
                // Accents exist for even gates only: a = 0 to 3 gives the labels 2, 4, 6 and 8.
                Name(Accent(n, a), "Accent %d/%d", n + 1, 2 * a + 2);
                Set(Accent(n, a), kAudioUnitParameterUnit_Boolean, 0, 1, 0);
            }
        }
        Fixed(kByte1, "Byte 1", kAudioUnitParameterUnit_Indexed, 0, 255, 248);
        Fixed(kByte2, "Byte 2", kAudioUnitParameterUnit_Indexed, 0, 127, 0);
        Fixed(kByte3, "Byte 3", kAudioUnitParameterUnit_Indexed, 0, 127, 0);
        Fixed(kBytes, "Bytes", kAudioUnitParameterUnit_Indexed, 1, 3, 1);
        Fixed(kSend, "Send", kAudioUnitParameterUnit_Boolean, 0, 1, 0);
        Fixed(kMidiOutChannel, "MIDI Out MIDI Channel", kAudioUnitParameterUnit_Indexed, 0, 17, 0);
        // Counts from 0 with no "Off", so 47 is "Gates 6/8"; Input To Gate keeps 0 for "Off" and
        // reaches the same gate at 48.
        Fixed(kMidiOutOutput, "MIDI Out Output", kAudioUnitParameterUnit_Indexed, 0, kGateCount - 1, 0);
        Fixed(kMidiOutClock, "MIDI Out Clock", kAudioUnitParameterUnit_Boolean, 0, 1, 0);
        Fixed(kMidiClockSwing, "MIDI Clock Swing", kAudioUnitParameterUnit_Percent, 0, 100, 50);
        Fixed(kMidiClockSwingType, "MIDI Clock Swing Type", kAudioUnitParameterUnit_Indexed, 0, 1, 0);
        Fixed(kInputThru, "Input Thru", kAudioUnitParameterUnit_Indexed, 0, 4, 1);
        Fixed(kMidiClockOffset, "MIDI Clock Offset", kAudioUnitParameterUnit_Milliseconds, -100, 100, 0);
        Fixed(kMidiOutChannelise, "MIDI Out Channelise", kAudioUnitParameterUnit_Indexed, 0, 16, 0);
        for (int k = 0; k < kInputChannels; ++k) {
            Name(InputToGate(k), "Input %d To Gate", k + 1);
            Set(InputToGate(k), kAudioUnitParameterUnit_Indexed, 0, kGateCount, 0);
        }
        Fixed(kInterfaceCategory, "Interface Category", kAudioUnitParameterUnit_Indexed, 0, 1, 0);
        // Value 0 is "Off"; above it the name is one more than the value, 7 reading "8".
        Fixed(kMidiOutPolyphony, "MIDI Out Polyphony", kAudioUnitParameterUnit_Indexed, 0, 7, 0);
        Fixed(kUseMidiSPP, "Use MIDI SPP", kAudioUnitParameterUnit_Boolean, 0, 1, 0);
        Fixed(kMatchNoteOffs, "Match Note Offs", kAudioUnitParameterUnit_Boolean, 0, 1, 0);
        Fixed(kDelayStartSlice, "Delay Start Slice", kAudioUnitParameterUnit_Boolean, 0, 1, 0);
        Fixed(kDelayStopSlice, "Delay Stop Slice", kAudioUnitParameterUnit_Boolean, 0, 1, 0);
    }
};

// "Off", then "Gates 1/1" .. "Gates 6/8": the input gates' names; the MIDI-out output's are the
// same from the second on.
struct GateNames {
    // The longest text, such as "Gates 6/8", takes 10 bytes with its terminator.
    char text[kGateCount][12];
    // These point into text of the same object, so a copied GateNames would still refer to the
    // original's buffers; Gates() hands out one shared instance by reference.
    const char* names[kGateCount + 1];

    GateNames() {
        names[0] = "Off";
        for (int g = 0; g < kGateCount; ++g) {
            // For g = 47 the group is 47 / 8 + 1 = 6 and the gate 47 % 8 + 1 = 8.
            std::snprintf(text[g], sizeof(text[g]), "Gates %d/%d", g / kGatesPerGroup + 1, g % kGatesPerGroup + 1);
            names[g + 1] = text[g];
        }
    }
};

const char* const kThruNames[] = {"Off", "1/2", "3/4", "5/6", "7/8"};
const char* const kCategoryNames[] = {"Cat A", "Cat B"};
const char* const kMidiChannelNames[] = {"Off", "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                         "9",   "10", "11", "12", "13", "14", "15", "16", "Omni"};
const char* const kSwingTypeNames[] = {"16", "8"};
const char* const kPolyphonyNames[] = {"Off", "2", "3", "4", "5", "6", "7", "8"};

const GateNames& Gates() {
    static const GateNames gates;
    return gates;
}

} // namespace

const QndlParamInfo* CorvelParameterTable() {
    static const Table table;
    return table.infos;
}

const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

const QN::ValueStrings* ParameterValueNames(int id) {
    static const QN::ValueStrings inputGates{Gates().names, kGateCount + 1};
    // Skipping the first pointer drops "Off" and makes value 0 read "Gates 1/1".
    static const QN::ValueStrings outputGates{Gates().names + 1, kGateCount};
    static const QN::ValueStrings thru = QN::MakeValueStrings(kThruNames);
    static const QN::ValueStrings category = QN::MakeValueStrings(kCategoryNames);
    // "MIDI Out Channelise" has the channel names without "Omni".
    static const QN::ValueStrings midiChannel = QN::MakeValueStrings(kMidiChannelNames);
    static const QN::ValueStrings channelise{kMidiChannelNames, 17};
    static const QN::ValueStrings swingType = QN::MakeValueStrings(kSwingTypeNames);
    static const QN::ValueStrings polyphony = QN::MakeValueStrings(kPolyphonyNames);
    switch (id) {
    case kInputThru: return &thru;
    case kInterfaceCategory: return &category;
    case kMidiOutChannel: return &midiChannel;
    case kMidiOutChannelise: return &channelise;
    case kMidiOutOutput: return &outputGates;
    case kMidiClockSwingType: return &swingType;
    case kMidiOutPolyphony: return &polyphony;
    default: break;
    }
    // The eight input channels have consecutive ids, 105 to 112, so one range test covers them.
    if (id >= kFirstInputToGate && id < kFirstInputToGate + kInputChannels)
        return &inputGates;
    // With no names here, the plug-in falls back to its base class's answer.
    return nullptr;
}

bool ShowsOffAtZero(int id) {
    if (id == kOSCPortOffset || id == kTestSignal)
        return true;
    // Channels and base notes alternate over ids 8 to 19, channels at even offsets. Base note 0 is
    // a real note, so the odd offsets answer false.
    if (id >= kFirstGroupChannel && id < kFirstGroupChannel + 2 * kGroupCount)
        return (id - kFirstGroupChannel) % 2 == 0;
    // Trigger lengths, ids 32 to 79: 0 ms reads "Off".
    return id >= kFirstTriggerLength && id < kFirstTriggerLength + kGateCount;
}

} // namespace QndlTidelockCorvelController
