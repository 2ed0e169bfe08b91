/*
 * Builds the parameter table of a two-channel step sequencer and answers which parameters show
 * names in place of numbers. The constructor of Table fills one row per id, mostly from row lists
 * that are written out twice, once for the left channel and once a stride later for the right.
 * StepLFOParameterTable hands out that one table, and ParameterValueNames maps an id back to its
 * name list by the same strides. Row order, the ParameterId enum and the name lists therefore have
 * to change together.
 */
#include "plugins/StepLFO/StepLFOParameters.h"

#include "runtime/au/ParameterTableBuilder.h"

namespace QndlTidelockStepLFO {

namespace {

// In each of these lists a name's position is the parameter value it stands for. A list needs as
// many names as its row in the table has values: Sync runs from 0 to 5 and so has six. Reordering
// a list changes what a saved value means.
const char* const kSpeedModeNames[] = {"Cycle", "Step"};
const char* const kMultiplierNames[] = {"0.1", "1", "10", "100"};
// The order follows the SyncMode enum, whose values the kernel compares against.
const char* const kSyncNames[] = {"Free", "Tempo", "Transport", "Quadrature", "Trig Free", "Trig Tempo"};
const char* const kDivisorNames[] = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32"};
const char* const kRangeNames[] = {"Unipolar", "Bipolar"};
const char* const kLengthModeNames[] = {"Start/Length", "Start/End"};
const char* const kInterpolationNames[] = {"Step", "Linear"};
const char* const kInputModeNames[] = {"Add", "Multiply", "Combine"};
const char* const kSwingTypeNames[] = {"16", "8"};
// The order follows the ResetStyle enum, from kResetOff at 0 to kResetClosest at 4.
const char* const kResetNames[] = {"Off", "On", "Delayed", "Instant", "Closest"};
const char* const kInputNames[] = {"Off", "1", "2", "3", "4", "5", "6"};
const char* const kRandomModeNames[] = {"Rotate Right", "Rotate Left"};
const char* const kDacScaleModeNames[] = {"Manual", "Automatic", "Dynamic"};

// One setting as both channels share it; the name lacks the channel letter, which Pair appends.
struct Entry {
    const char* name;
    int32_t unit;
    float min, max, defaultValue;
};

// Rows are addressed by parameter id, so the calls may come in any order, but together they have
// to cover each id from 0 to kParameterCount - 1.
struct Table : QN::ParameterTableBuilder<kParameterCount> {
    // count entries of one channel's block at first (left) and first + stride (right).
    void Pair(int first, int stride, const Entry* entries, int count) {
        // With the channel stride of 21, entry 1 of the block at id 1 becomes "Speed L" at id 2
        // and "Speed R" at id 23. Both get the same unit, range and default.
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < count; ++k) {
                const Entry& e = entries[k];
                Name(first + c * stride + k, "%s %s", e.name, c == 0 ? "L" : "R");
                Set(first + c * stride + k, e.unit, e.min, e.max, e.defaultValue);
            }
    }

    Table() {
        Fixed(kOSCPortOffset, "OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0);
        // The rows stand in the order of the enum from kSpeedModeL on, because a row's index is
        // its distance from the first id. A row put in the wrong place would give its name and
        // range to another setting.
        static const Entry kChannel[] = {
            {"Speed Mode", kAudioUnitParameterUnit_Indexed, 0, 1, 1},
            {"Speed", kAudioUnitParameterUnit_Hertz, 0.05f, 20, 5},
            {"Speed Multiplier", kAudioUnitParameterUnit_Indexed, 0, 3, 1},
            {"Sync", kAudioUnitParameterUnit_Indexed, 0, 5, 2},
            {"Beat Divisor", kAudioUnitParameterUnit_Indexed, 0, 5, 4},
            {"Beats", kAudioUnitParameterUnit_Beats, 0, 128, 1},
            {"Triplet", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
            {"Phase", kAudioUnitParameterUnit_Generic, 0, 360, 0},
            {"Offset", kAudioUnitParameterUnit_Generic, -1, 1, 0},
            {"Multiplier", kAudioUnitParameterUnit_Generic, -2, 2, 1},
            {"Asymmetry", kAudioUnitParameterUnit_Percent, -100, 100, 0},
            {"Range Mode", kAudioUnitParameterUnit_Indexed, 0, 1, 1},
            {"Length Mode", kAudioUnitParameterUnit_Indexed, 0, 1, 0},
            {"Start Step", kAudioUnitParameterUnit_Indexed, 1, 96, 1},
            {"Length In Steps", kAudioUnitParameterUnit_Indexed, 1, 96, 16},
            {"End Step", kAudioUnitParameterUnit_Indexed, 1, 96, 16},
            {"Interpolation", kAudioUnitParameterUnit_Indexed, 0, 1, 0},
            {"Input Mode", kAudioUnitParameterUnit_Indexed, 0, 2, 0},
            {"Smoothing", kAudioUnitParameterUnit_Milliseconds, -500, 500, 0},
            {"Swing", kAudioUnitParameterUnit_Percent, 0, 100, 50},
            {"Swing Type", kAudioUnitParameterUnit_Indexed, 0, 1, 0},
        };
        // Pair reads kChannelStride rows, so a setting added to the enum without a row here would
        // send it past the end of the array.
        static_assert(sizeof(kChannel) / sizeof(kChannel[0]) == kChannelStride, "one entry per channel setting");
        Pair(kSpeedModeL, kChannelStride, kChannel, kChannelStride);

        // Steps are numbered from 1 in their names but from 0 in their ids: "Step 1 L" is id 43,
        // "Step 96 L" is 138 and "Step 1 R" follows at 139.
        for (int n = 1; n <= kStepCount; ++n) {
            Name(kFirstStepL + n - 1, "Step %d L", n);
            Set(kFirstStepL + n - 1, kAudioUnitParameterUnit_Generic, -1, 1, 0);
            Name(kFirstStepR + n - 1, "Step %d R", n);
            Set(kFirstStepR + n - 1, kAudioUnitParameterUnit_Generic, -1, 1, 0);
        }

        // Five rows in enum order, matching kNoteStride. The note ranges default to 0..127, the
        // full MIDI range, while resetting by note is off.
        static const Entry kNotes[] = {
            {"Reset By Note", kAudioUnitParameterUnit_Indexed, 0, 4, 0},
            {"Reset Note Min", kAudioUnitParameterUnit_MIDINoteNumber, 0, 127, 0},
            {"Reset Note Max", kAudioUnitParameterUnit_MIDINoteNumber, 0, 127, 127},
            {"Trigger Note Min", kAudioUnitParameterUnit_MIDINoteNumber, 0, 127, 0},
            {"Trigger Note Max", kAudioUnitParameterUnit_MIDINoteNumber, 0, 127, 127},
        };
        Pair(kResetByNoteL, kNoteStride, kNotes, kNoteStride);

        static const char* const kInputs[] = {"Signal Input", "Trigger Input", "Reset Input"};
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 3; ++k) {
                // The inputs come in threes per channel: with kSignalInputL at 245, the right
                // channel's Reset Input is 245 + 3 + 2 = 250.
                const int id = kSignalInputL + c * kInputStride + k;
                Name(id, "%s %s", kInputs[k], c == 0 ? "L" : "R");
                // The signal inputs default to 1 for the left channel and 2 for the right; the
                // trigger and reset inputs default to 0, which is "Off" in kInputNames.
                Set(id, kAudioUnitParameterUnit_Indexed, 0, 6, k == 0 ? static_cast<float>(c + 1) : 0.0f);
            }
        Fixed(kGateLengthL, "Gate Length L", kAudioUnitParameterUnit_Percent, 0, 100, 100);
        Fixed(kGateLengthR, "Gate Length R", kAudioUnitParameterUnit_Percent, 0, 100, 100);

        // The array has to keep exactly kRandomStride rows, since Pair is told to read that many.
        static const Entry kRandom[] = {
            {"Random Enable", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
            {"Random Mode", kAudioUnitParameterUnit_Indexed, 0, 1, 0},
            {"Random Set Next", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
            {"Register Length", kAudioUnitParameterUnit_Indexed, 1, 48, 8},
            {"DAC Bits", kAudioUnitParameterUnit_Indexed, 1, 24, 8},
            {"Randomness", kAudioUnitParameterUnit_Generic, -1, 1, 0},
        };
        Pair(kRandomEnableL, kRandomStride, kRandom, kRandomStride);

        // Like the steps, the bits count from 1 in the names and from 0 in the ids: the left
        // weights take 265..288, the right ones 289..312.
        for (int b = 1; b <= kDacBitCount; ++b) {
            Name(kFirstDacBitL + b - 1, "DAC Bit %d L", b);
            Set(kFirstDacBitL + b - 1, kAudioUnitParameterUnit_Generic, -1, 1, 0);
            Name(kFirstDacBitR + b - 1, "DAC Bit %d R", b);
            Set(kFirstDacBitR + b - 1, kAudioUnitParameterUnit_Generic, -1, 1, 0);
        }

        static const Entry kDac[] = {
            {"DAC Enable", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
            {"DAC Scale Mode", kAudioUnitParameterUnit_Indexed, 0, 2, 0},
            {"DAC Scale", kAudioUnitParameterUnit_Generic, 1, 24, 8},
            {"DAC Range Mode", kAudioUnitParameterUnit_Indexed, 0, 1, 1},
        };
        // The last block: its right half ends at id 320, one below kParameterCount.
        Pair(kDacEnableL, kDacStride, kDac, kDacStride);
    }
};

} // namespace

// The function-local static is built by the first caller, and C++ makes other threads wait until
// that is done. The returned rows live until the program ends, so callers may keep the pointer.
const QndlParamInfo* StepLFOParameterTable() {
    static const Table table;
    return table.infos;
}

const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

// The first call builds the name sets, whichever id it asks for; later calls only pick one. The
// result points to static storage and is null for a parameter that shows plain numbers.
const QN::ValueStrings* ParameterValueNames(int id) {
    static const QN::ValueStrings speedMode = QN::MakeValueStrings(kSpeedModeNames);
    static const QN::ValueStrings multiplier = QN::MakeValueStrings(kMultiplierNames);
    static const QN::ValueStrings sync = QN::MakeValueStrings(kSyncNames);
    static const QN::ValueStrings divisor = QN::MakeValueStrings(kDivisorNames);
    static const QN::ValueStrings range = QN::MakeValueStrings(kRangeNames);
    static const QN::ValueStrings lengthMode = QN::MakeValueStrings(kLengthModeNames);
    static const QN::ValueStrings interpolation = QN::MakeValueStrings(kInterpolationNames);
    static const QN::ValueStrings inputMode = QN::MakeValueStrings(kInputModeNames);
    static const QN::ValueStrings swingType = QN::MakeValueStrings(kSwingTypeNames);
    static const QN::ValueStrings reset = QN::MakeValueStrings(kResetNames);
    static const QN::ValueStrings inputs = QN::MakeValueStrings(kInputNames);
    static const QN::ValueStrings randomMode = QN::MakeValueStrings(kRandomModeNames);
    static const QN::ValueStrings dacScaleMode = QN::MakeValueStrings(kDacScaleModeNames);
    if (id >= kSpeedModeL && id < kSpeedModeL + 2 * kChannelStride) {
        // Folds a right channel id onto its left twin, so one switch serves both. The right Sync
        // is id 25: (25 - 1) % 21 + 1 = 4, which is kSyncL.
        switch ((id - kSpeedModeL) % kChannelStride + kSpeedModeL) {
        case kSpeedModeL: return &speedMode;
        case kSpeedMultiplierL: return &multiplier;
        case kSyncL: return &sync;
        case kBeatDivisorL: return &divisor;
        case kRangeModeL: return &range;
        case kLengthModeL: return &lengthMode;
        case kInterpolationL: return &interpolation;
        case kInputModeL: return &inputMode;
        case kSwingTypeL: return &swingType;
        default: return nullptr;
        }
    }
    if (id == kResetByNoteL || id == kResetByNoteR)
        return &reset;
    // All six selectors, three per channel, share one list, so a range test is enough.
    if (id >= kSignalInputL && id < kSignalInputL + 2 * kInputStride)
        return &inputs;
    // The right block's ids past its first have no enum names of their own and are reached through
    // the stride: 254 + 6 = 260 here.
    if (id == kRandomModeL || id == kRandomModeL + kRandomStride)
        return &randomMode;
    if (id == kDacScaleModeL || id == kDacScaleModeL + kDacStride)
        return &dacScaleMode;
    // The DAC's range setting uses the same two names as the channel's Range Mode.
    if (id == kDacRangeModeL || id == kDacRangeModeL + kDacStride)
        return &range;
    return nullptr;
}

} // namespace QndlTidelockStepLFO
