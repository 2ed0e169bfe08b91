/*
 * Defines the LFO's parameter table, the value names of its enumerated parameters and its two
 * presets. The left and right channels have identical blocks of kChannelStride parameters, so one
 * list of entries fills both and name lookups fold right ids onto left ones. Smoothing, swing and
 * note reset lie after the two blocks and are handled one by one. The table and the name wrappers
 * are built on first use.
 */
#include "plugins/LFO/LFOParameters.h"

#include "runtime/au/ParameterTableBuilder.h"

namespace QndlTidelockLFO {

namespace {

const char* const kMultiplierNames[] = {"0.1", "1", "10", "100"};
// The index is the parameter's value, so the order must match SyncMode, which the DIN sync preset
// uses for its sync values.
const char* const kSyncNames[] = {"Free", "Tempo", "Transport", "Quadrature", "Start/Stop", "Transport2"};
// Entry n is one over 2 to the power n; the default 2 reads "1/4".
const char* const kDivisorNames[] = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128"};
const char* const kInputModeNames[] = {"Add", "Multiply", "Combine"};
const char* const kSwingTypeNames[] = {"16", "8"};

struct Table : QN::ParameterTableBuilder<kParameterCount> {
    Table() {
        Fixed(kOSCPortOffset, "OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0);
        struct Entry {
            const char* name;
            int32_t unit;
            float min, max, defaultValue;
        };
        // Listed in id order from kSpeedL to kInputModeL, because the position k becomes the id
        // offset. Defaults here apply to both channels.
        static const Entry kChannel[] = {
            {"Speed", kAudioUnitParameterUnit_Hertz, 0.05f, 20, 5},
            {"Speed Multiplier", kAudioUnitParameterUnit_Indexed, 0, 3, 1},
            {"Sync", kAudioUnitParameterUnit_Indexed, 0, 5, 0},
            {"Beat Divisor", kAudioUnitParameterUnit_Indexed, 0, 7, 2},
            {"Beats", kAudioUnitParameterUnit_Beats, 0, 128, 4},
            {"Triplet", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
            {"Phase", kAudioUnitParameterUnit_Generic, 0, 360, 0},
            {"Offset", kAudioUnitParameterUnit_Generic, -1, 1, 0},
            {"Sine", kAudioUnitParameterUnit_Generic, -1, 1, 0},
            {"Triangle", kAudioUnitParameterUnit_Generic, -1, 1, 0},
            {"Square", kAudioUnitParameterUnit_Generic, -1, 1, 0},
            {"Saw", kAudioUnitParameterUnit_Generic, -1, 1, 0},
            {"Random", kAudioUnitParameterUnit_Generic, 0, 1, 0},
            {"Noise", kAudioUnitParameterUnit_Generic, 0, 1, 0},
            {"Pulse Width", kAudioUnitParameterUnit_Percent, 0, 100, 50},
            {"Asymmetry", kAudioUnitParameterUnit_Percent, -100, 100, 0},
            {"Input Mode", kAudioUnitParameterUnit_Indexed, 0, 2, 0},
        };
        // Catches a missing or extra entry, but not two entries in the wrong order.
        static_assert(sizeof(kChannel) / sizeof(kChannel[0]) == kChannelStride, "one entry per channel parameter");
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < kChannelStride; ++k) {
                // For the right channel's third entry, c = 1 and k = 2, the id is 1 + 17 + 2 = 20,
                // named "Sync R".
                const int id = kSpeedL + c * kChannelStride + k;
                const Entry& e = kChannel[k];
                Name(id, "%s %s", e.name, c == 0 ? "L" : "R");
                Set(id, e.unit, e.min, e.max, e.defaultValue);
            }
        }
        Fixed(kSmoothingL, "Smoothing L", kAudioUnitParameterUnit_Milliseconds, -500, 500, 0);
        Fixed(kSmoothingR, "Smoothing R", kAudioUnitParameterUnit_Milliseconds, -500, 500, 0);
        Fixed(kSwingL, "Swing L", kAudioUnitParameterUnit_Percent, 0, 100, 50);
        Fixed(kSwingTypeL, "Swing Type L", kAudioUnitParameterUnit_Indexed, 0, 1, 0);
        Fixed(kSwingR, "Swing R", kAudioUnitParameterUnit_Percent, 0, 100, 50);
        Fixed(kSwingTypeR, "Swing Type R", kAudioUnitParameterUnit_Indexed, 0, 1, 0);
        Fixed(kResetByNoteL, "Reset By Note L", kAudioUnitParameterUnit_Boolean, 0, 1, 0);
        Fixed(kResetByNoteR, "Reset By Note R", kAudioUnitParameterUnit_Boolean, 0, 1, 0);
    }
};

// "DIN sync (24)": the left output a unipolar square at 24 pulses per quarter locked to the
// transport, the right output 1 while playing and 0 while stopped. Parameters 0..40.
const float kDinSync[kResetByNoteL] = {
    0, // OSC Port Offset
    5,  1,    kSyncTransport,
    6,  1,    1,
    0,  0.5f, 0,
    0,  0.5f, 0,
    0,  0,    50,
    0,  0, // left
    5,  1,    kSyncStartStop,
    2,  1,    0,
    0,  0.5f, 0,
    0,  0.5f, 0,
    0,  0,    50,
    0,  0, // right
    0,  0, // smoothing
    50, 0,    50,
    0, // swing
};

} // namespace

// Returns the same array on each call; it lives until the module's statics are destroyed, so
// callers must not free it.
const QndlParamInfo* LFOParameterTable() {
    static const Table table;
    return table.infos;
}

const QN::ValueStrings* ParameterValueNames(int id) {
    static const QN::ValueStrings multiplier = QN::MakeValueStrings(kMultiplierNames);
    static const QN::ValueStrings sync = QN::MakeValueStrings(kSyncNames);
    static const QN::ValueStrings divisor = QN::MakeValueStrings(kDivisorNames);
    static const QN::ValueStrings inputMode = QN::MakeValueStrings(kInputModeNames);
    static const QN::ValueStrings swingType = QN::MakeValueStrings(kSwingTypeNames);
    // The swing types lie outside the two channel blocks, so they are tested before the folding
    // below.
    if (id == kSwingTypeL || id == kSwingTypeR)
        return &swingType;
    // Maps the right block, ids 18 to 34, onto the left: "Sync R" is 20 and becomes 20 - 17 = 3,
    // which is kSyncL. Other ids pass unchanged, and those without names reach the default and
    // give null.
    const int k = id >= kSpeedR && id < kSpeedR + kChannelStride ? id - kChannelStride : id;
    switch (k) {
    case kSpeedMultiplierL: return &multiplier;
    case kSyncL: return &sync;
    case kBeatDivisorL: return &divisor;
    case kInputModeL: return &inputMode;
    default: return nullptr;
    }
}

// "Defaults" carries no values of its own. The DIN sync preset holds 41 values, indexed by id, and
// stops before the two note reset parameters. Its left channel uses divisor 1/64 with triplets: 16
// per quarter times 3/2 gives 24. Square 0.5 plus offset 0.5 swings between 0 and 1.
const QndlPreset qnPresets[kPresetCount] = {{"Defaults", 0, nullptr}, {"DIN sync (24)", kResetByNoteL, kDinSync}};

} // namespace QndlTidelockLFO
