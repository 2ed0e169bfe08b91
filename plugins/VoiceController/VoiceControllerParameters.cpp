/*
 * Describes the Voice Controller's parameters: name, unit, range and default for each id, plus the
 * texts for the values of enumerated ones. One static Table fills its rows in its constructor,
 * using Fixed for single parameters and Name with Set for families whose ids are computed in
 * loops. ParameterValueNames is a separate lookup from id to a static list of names. Both depend
 * on the id layout and enum orders in VoiceControllerIds.h, so a change there has to be matched
 * here.
 */
#include "plugins/VoiceController/VoiceControllerParameters.h"

#include "runtime/au/ParameterTableBuilder.h"

namespace QndlTidelockVoiceController {

namespace {

// The constructor gives a row to each id from 0 to kParameterCount - 1, not in id order. A new id
// needs its own row here as well as an enum entry.
struct Table : QN::ParameterTableBuilder<kParameterCount> {
    Table() {
        Fixed(kGateClosedVoltage, "Gate Closed Voltage", kAudioUnitParameterUnit_Generic, -1, 1, 0);
        Fixed(kGateOpenVoltage, "Gate Open Voltage", kAudioUnitParameterUnit_Generic, -1, 1, 1);
        Fixed(kTriggerOffVoltage, "Trigger Off Voltage", kAudioUnitParameterUnit_Generic, -1, 1, 0);
        Fixed(kTriggerOnVoltage, "Trigger On Voltage", kAudioUnitParameterUnit_Generic, -1, 1, 1);
        Fixed(kOverridePitch, "Override Pitch", kAudioUnitParameterUnit_Boolean, 0, 1, 0);
        Fixed(kPitch, "Pitch", kAudioUnitParameterUnit_MIDINoteNumber, 0, 127, 64);
        Fixed(kOverrideGate, "Override Gate", kAudioUnitParameterUnit_Boolean, 0, 1, 0);
        Fixed(kGate, "Gate", kAudioUnitParameterUnit_Generic, 0, 1, 0);
        Fixed(kPitchWheelRange, "Pitch Wheel Range", kAudioUnitParameterUnit_RelativeSemiTones, 0, 48, 2);
        Fixed(kDetune, "Detune", kAudioUnitParameterUnit_Cents, -100, 100, 0);
        Fixed(kPitchLFODepth, "Pitch LFO Depth", kAudioUnitParameterUnit_Cents, 0, 100, 0);
        // The range starts above 0, so a speed within it is never zero.
        Fixed(kPitchLFOSpeed, "Pitch LFO Speed", kAudioUnitParameterUnit_Hertz, 0.05f, 20, 5);

        static const char* const kSegments[] = {"A1", "A2", "A3", "R1", "R2"};
        // In the order of kSegments. The two arrays are read with the same index s, so they must
        // keep the same length and order.
        static const float kTimeDefaults[] = {0, 0.1f, 0.1f, 0.1f, 0}; // seconds
        static const char* const kLevels[] = {"Level A1", "Level A2", "Sustain", "Level R1"};
        static const float kLevelDefaults[] = {0, 1, 0.5f, 0};
        for (int n = 0; n < kEnvelopeCount; ++n) {
            // A block holds five times, five shapes and four levels, 14 ids together. For the
            // second envelope (n = 1) it starts at 26: times at 26 to 30, shapes at 31 to 35,
            // levels at 36 to 39.
            const int block = kFirstEnvelopeParameter + kEnvelopeBlockSize * n;
            for (int s = 0; s < 5; ++s) {
                Name(block + s, "Env %d Time %s", n + 1, kSegments[s]);
                Set(block + s, kAudioUnitParameterUnit_Seconds, 0, 5, kTimeDefaults[s]);
                Name(block + 5 + s, "Env %d Shape %s", n + 1, kSegments[s]);
                Set(block + 5 + s, kAudioUnitParameterUnit_Generic, 0, 1, 0.5f);
                // The segment types lie outside the envelope's block, in a run of their own with
                // five per envelope. The last, for n = 2 and s = 4, is 137 + 10 + 4 = 151, just
                // below kEnableScalaTuning.
                const int type = kFirstEnvType + kEnvelopeTypeBlockSize * n + s;
                Name(type, "Env %d Type %s", n + 1, kSegments[s]);
                // The default index 1 is "Exponential" in kEnvTypeNames.
                Set(type, kAudioUnitParameterUnit_Indexed, 0, 1, 1);
            }
            // Levels follow the ten time and shape ids, hence the offset of 10. Sustain is l = 2,
            // so for the first envelope it is id 24.
            for (int l = 0; l < 4; ++l) {
                Name(block + 10 + l, "Env %d %s", n + 1, kLevels[l]);
                Set(block + 10 + l, kAudioUnitParameterUnit_LinearGain, 0, 1, kLevelDefaults[l]);
            }
            // Velocity depth, reset and multiplier each have one id per envelope in separate runs,
            // so they are indexed by n alone and not by block.
            Name(kFirstEnvVelocityDepth + n, "Env %d Velocity Depth", n + 1);
            Set(kFirstEnvVelocityDepth + n, kAudioUnitParameterUnit_Generic, -1, 1, 0);
            Name(kFirstEnvResetToZero + n, "Env %d Reset To Zero", n + 1);
            Set(kFirstEnvResetToZero + n, kAudioUnitParameterUnit_Boolean, 0, 1, 0);
            Name(kFirstEnvMultiplier + n, "Env %d Multiplier", n + 1);
            // The value is an index into kMultiplierNames, not a factor: the default 1 picks the
            // second entry, which happens to read "1" too.
            Set(kFirstEnvMultiplier + n, kAudioUnitParameterUnit_Indexed, 0, 3, 1);
        }

        Fixed(kOSCPortOffset, "OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0);

        static const char* const kSignals[] = {"Offset", "Pitch", "Gate",    "Env1",
                                               "Env2",   "Env3",  "Trigger", "Velocity"};
        for (int n = 0; n < kOutputCount; ++n) {
            for (int k = 0; k < kSignalCount; ++k) {
                // For the last output and signal (n = 5, k = 7) this is 55 + 40 + 7 = 102, one
                // below kVelocityMinVoltage. Another output or signal would run into the ids after
                // it.
                const int id = MatrixParameter(n, k);
                Name(id, "Output %d %s", n + 1, kSignals[k]);
                // Output n carries signal n by default: pitch, gate, the three envelopes, trigger.
                Set(id, kAudioUnitParameterUnit_Generic, -1, 1, k == n + 1 ? 1.0f : 0.0f);
            }
            Name(kFirstOutputSmoothing + n, "Output %d Smoothing", n + 1);
            Set(kFirstOutputSmoothing + n, kAudioUnitParameterUnit_Milliseconds, -500, 500, 0);
        }

        Fixed(kVelocityMinVoltage, "Velocity Min Voltage", kAudioUnitParameterUnit_Generic, -1, 1, -1);
        Fixed(kVelocityMaxVoltage, "Velocity Max Voltage", kAudioUnitParameterUnit_Generic, -1, 1, 1);
        Fixed(kNotePriority, "Note Priority", kAudioUnitParameterUnit_Indexed, 0, 2, 0);
        Fixed(kRetriggerMode, "Retrigger Mode", kAudioUnitParameterUnit_Indexed, 0, 1, 0);
        Fixed(kPolyMode, "Poly Mode", kAudioUnitParameterUnit_Indexed, 0, 2, 0);
        // Starts at 1, unlike the other indexed parameters here. ReadVoiceSettings clamps to the
        // same 1..16.
        Fixed(kPolyphonyVoice, "Polyphony/Voice", kAudioUnitParameterUnit_Indexed, 1, 16, 1);
        Fixed(kPortamentoMode, "Portamento Mode", kAudioUnitParameterUnit_Indexed, 0, 4, 0);
        Fixed(kPortamentoTime, "Portamento Time", kAudioUnitParameterUnit_Generic, 0, 10, 0.1f);
        Fixed(kPortamentoShape, "Portamento Shape", kAudioUnitParameterUnit_Generic, 0, 1, 0);
        Fixed(kRandomTuning, "Random Tuning", kAudioUnitParameterUnit_Cents, 0, 10, 0);
        Fixed(kHardwareMode, "Hardware Mode", kAudioUnitParameterUnit_Indexed, 0, 3, 0);
        for (int b = 0; b < 3; ++b) {
            // b counts from 0 while the displayed numbers run from 3 to 5.
            Name(kFirstBipolar + b, "Bipolar %d", b + 3);
            Set(kFirstBipolar + b, kAudioUnitParameterUnit_Boolean, 0, 1, 0);
        }
        Fixed(kTranspose, "Transpose", kAudioUnitParameterUnit_RelativeSemiTones, -48, 48, 0);
        Fixed(kTriggerLength, "Trigger Length", kAudioUnitParameterUnit_Milliseconds, 0, 100, 0.2f);
        Fixed(kInterfaceCategory, "Interface Category", kAudioUnitParameterUnit_Indexed, 0, 1, 0);
        Fixed(kTargetHardware, "Target Hardware", kAudioUnitParameterUnit_Indexed, 0, 1, 0);
        // The stored value is zero-based; kTargetChannelNames shows it one higher, so 0 reads "1".
        Fixed(kTargetChannel, "Target Channel", kAudioUnitParameterUnit_Indexed, 0, 5, 0);
        Fixed(kEnableScalaTuning, "Enable .scl Tuning", kAudioUnitParameterUnit_Boolean, 0, 1, 0);
    }
};

// Each list is looked up by parameter value, so its order must match the enum of that parameter
// and its length the range set in the table. Here 0, 1 and 2 are kPriorityNewest, kPriorityLowest
// and kPriorityHighest.
const char* const kPriorityNames[] = {"Newest", "Lowest", "Highest"};
const char* const kRetriggerNames[] = {"Retrig On", "Retrig Off"};
const char* const kPolyModeNames[] = {"Poly Off", "Master", "Voice"};
const char* const kPortamentoNames[] = {"Off", "Auto", "Fingered", "CT Auto", "CT Fingered"};
const char* const kMultiplierNames[] = {"0.1", "1", "10", "100"};
const char* const kHardwareNames[] = {"None", "Halvard", "Dunnet", "Fenrow"};
const char* const kCategoryNames[] = {"Cat A", "Cat B"};
const char* const kTargetHardwareNames[] = {"Halvard", "Corvel"};
const char* const kTargetChannelNames[] = {"1", "2", "3", "4", "5", "6"};
const char* const kEnvTypeNames[] = {"Parabolic", "Exponential"};

} // namespace

const QndlParamInfo* VoiceControllerParameterTable() {
    // Built on the first call; C++ makes the initialization of a local static happen once even if
    // threads race to it. The caller gets a pointer into it and must not free it.
    static const Table table;
    return table.infos;
}

// The extern declaration in the header gives this const array external linkage; without it, the
// name would be local to this source.
const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

const QN::ValueStrings* ParameterValueNames(int id) {
    // Static because the function returns their addresses. The first call builds all ten lists,
    // whichever id it asks for.
    static const QN::ValueStrings priority = QN::MakeValueStrings(kPriorityNames);
    static const QN::ValueStrings retrigger = QN::MakeValueStrings(kRetriggerNames);
    static const QN::ValueStrings polyMode = QN::MakeValueStrings(kPolyModeNames);
    static const QN::ValueStrings portamento = QN::MakeValueStrings(kPortamentoNames);
    static const QN::ValueStrings multiplier = QN::MakeValueStrings(kMultiplierNames);
    static const QN::ValueStrings hardware = QN::MakeValueStrings(kHardwareNames);
    static const QN::ValueStrings category = QN::MakeValueStrings(kCategoryNames);
    static const QN::ValueStrings targetHardware = QN::MakeValueStrings(kTargetHardwareNames);
    static const QN::ValueStrings targetChannel = QN::MakeValueStrings(kTargetChannelNames);
    static const QN::ValueStrings envType = QN::MakeValueStrings(kEnvTypeNames);
    switch (id) {
    case kNotePriority: return &priority;
    case kRetriggerMode: return &retrigger;
    case kPolyMode: return &polyMode;
    case kPortamentoMode: return &portamento;
    case kHardwareMode: return &hardware;
    case kInterfaceCategory: return &category;
    case kTargetHardware: return &targetHardware;
    case kTargetChannel: return &targetChannel;
    default: break;
    }
    // Families of ids are matched by range, as the switch handles single ids only. This one covers
    // 125 to 127.
    if (id >= kFirstEnvMultiplier && id < kFirstEnvMultiplier + kEnvelopeCount)
        return &multiplier;
    // Three envelopes of five segments: 137 to 151.
    if (id >= kFirstEnvType && id < kFirstEnvType + kEnvelopeCount * kEnvelopeTypeBlockSize)
        return &envType;
    // Reached also by indexed parameters whose number speaks for itself, such as the port offset
    // and Polyphony/Voice.
    return nullptr;
}

} // namespace QndlTidelockVoiceController
