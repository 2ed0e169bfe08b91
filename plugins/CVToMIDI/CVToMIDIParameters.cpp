/*
 * Builds the CV To MIDI parameter table from one list of channel settings, used once for left and
 * once for right, and tells which parameters have named values or read "Off" at zero. Ids of
 * channel settings come from ChannelParameter throughout, so table and lookups agree on the
 * layout.
 */
#include "plugins/CVToMIDI/CVToMIDIParameters.h"

#include "runtime/au/ParameterTableBuilder.h"

namespace QndlTidelockCVToMIDI {

namespace {

// The names stand in the order of the NoteOnMode and NoteOffMode values, which serve as their
// indices.
const char* const kNoteOnNames[] = {"Continuous", "Gate Only", "Gated"};
const char* const kNoteOffNames[] = {"None", "Normal", "Legato"};
const char* const kGateCloseNames[] = {"None", "Note Off"};
constexpr QN::ValueStrings kNoteOnStrings = QN::MakeValueStrings(kNoteOnNames);
constexpr QN::ValueStrings kNoteOffStrings = QN::MakeValueStrings(kNoteOffNames);
constexpr QN::ValueStrings kGateCloseStrings = QN::MakeValueStrings(kGateCloseNames);

struct Table : QN::ParameterTableBuilder<kParameterCount> {
    Table() {
        constexpr int32_t kGeneric = kAudioUnitParameterUnit_Generic;
        constexpr int32_t kIndexed = kAudioUnitParameterUnit_Indexed;
        constexpr int32_t kBoolean = kAudioUnitParameterUnit_Boolean;
        Fixed(kOSCPortOffset, "OSC Port Offset", kIndexed, 0, 100, 0);
        struct Entry {
            const char* name;
            int32_t unit;
            float min, max, defaultValue;
        };
        // Rows follow ChannelSetting, since the row number is also the setting's number. A row
        // left out would shift the later ones and leave a zeroed row at the end.
        static const Entry kChannelEntries[kChannelSettingCount] = {
            {"Enable", kBoolean, 0, 1, 1},
            {"Channel", kIndexed, 1, 16, 1},
            {"Enable CC", kBoolean, 0, 1, 0},
            {"Send CC", kIndexed, 0, 127, 1},
            {"CC Min", kGeneric, -1, 1, -1},
            {"CC Max", kGeneric, -1, 1, 1},
            {"Enable Note", kBoolean, 0, 1, 0},
            {"Note On Mode", kIndexed, 0, 2, 0},
            {"Note Off Mode", kIndexed, 0, 2, 1},
            {"Gate Close Msg", kIndexed, 0, 1, 1},
            {"Pitch Centre", kGeneric, 0, 128, 48},
            {"Pitch Slope", kGeneric, -128, 128, 48},
            {"Gate Threshold", kGeneric, -1, 1, 0.01f},
            {"Max Note Length", kAudioUnitParameterUnit_Milliseconds, 0, 1000, 0},
        };
        for (int c = 0; c < 2; ++c) {
            for (int s = 0; s < kChannelSettingCount; ++s) {
                const Entry& e = kChannelEntries[s];
                // Pitch Centre is setting 10, so it gets id 11 as "Pitch Centre L" and id 25 as
                // "Pitch Centre R".
                const int id = ChannelParameter(c, static_cast<ChannelSetting>(s));
                Name(id, "%s %s", e.name, c == 0 ? "L" : "R");
                Set(id, e.unit, e.min, e.max, e.defaultValue);
            }
        }
        // These follow both channel blocks, from id 1 + 14 + 14 = 29, and so are not reached
        // through ChannelParameter.
        Fixed(kMaxRateL, "Max Rate L", kAudioUnitParameterUnit_Hertz, 10, 1000, 1000);
        Fixed(kMaxRateR, "Max Rate R", kAudioUnitParameterUnit_Hertz, 10, 1000, 1000);
        Fixed(kSendToLearner, "Send To Learner", kBoolean, 0, 1, 0);
    }
};

} // namespace

const QndlParamInfo* CVToMIDIParameterTable() {
    // Built on the first call, which C++ makes thread-safe for a local static; later calls return
    // the same rows.
    static const Table table;
    return table.infos;
}

const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

const QN::ValueStrings* ParameterValueNames(int id) {
    for (int c = 0; c < 2; ++c) {
        if (id == ChannelParameter(c, kNoteOnMode))
            return &kNoteOnStrings;
        if (id == ChannelParameter(c, kNoteOffMode))
            return &kNoteOffStrings;
        if (id == ChannelParameter(c, kGateCloseMsg))
            return &kGateCloseStrings;
    }
    return nullptr;
}

// For Max Note Length, 0 means that no note is cut by its length.
bool ShowsOffAtZero(int id) {
    return id == kOSCPortOffset || id == ChannelParameter(0, kMaxNoteLength) ||
           id == ChannelParameter(1, kMaxNoteLength);
}

} // namespace QndlTidelockCVToMIDI
