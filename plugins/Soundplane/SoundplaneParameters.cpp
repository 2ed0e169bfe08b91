/*
 * Fills the parameter table of a six-output mixing matrix: a voice setting, six coefficients and a
 * smoothing time for each output, then two closing settings. The table is built inside the first
 * call of SoundplaneParameterTable, and later calls return the same array, which lives until the
 * program ends.
 */
#include "plugins/Soundplane/SoundplaneParameters.h"

#include "runtime/au/ParameterTableBuilder.h"

namespace QndlTidelockSoundplane {

namespace {

struct Table : QN::ParameterTableBuilder<kParameterCount> {
    Table() {
        constexpr int32_t kGeneric = kAudioUnitParameterUnit_Generic;
        static const char* const kSourceNames[kSourceCount] = {"Offset", "Note", "Gate", "X", "Y", "Z"};
        Fixed(kVoiceID, "Voice ID", kAudioUnitParameterUnit_Indexed, 0, 16, 1);
        for (int n = 0; n < kOutputCount; ++n) {
            for (int k = 0; k < kSourceCount; ++k) {
                // For n = 1 and k = 2 the id is 1 + 6 * 1 + 2 = 9, "Output 2 Gate", and carries is
                // true.
                const int id = CoefficientId(n, k);
                // Outputs 1 to 5 carry note, gate, x, y and z; output 6 nothing.
                const bool carries = n < kOutputCount - 1 && k == n + 1;
                Name(id, "Output %d %s", n + 1, kSourceNames[k]);
                Set(id, kGeneric, -1, 1, carries ? 1.0f : 0.0f);
            }
            Name(kFirstSmoothing + n, "Output %d Smoothing", n + 1);
            Set(kFirstSmoothing + n, kAudioUnitParameterUnit_Milliseconds, -500, 500, 0);
        }
        Fixed(kGateZ, "Gate Z", kAudioUnitParameterUnit_Boolean, 0, 1, 0);
        Fixed(kOSCPortOffset, "OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0);
    }
};

} // namespace

const QndlParamInfo* SoundplaneParameterTable() {
    static const Table table;
    return table.infos;
}

const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

} // namespace QndlTidelockSoundplane
