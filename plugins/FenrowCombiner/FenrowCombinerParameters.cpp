#include "plugins/FenrowCombiner/FenrowCombinerParameters.h"

#include <cstdio>

namespace QndlTidelockFenrowCombiner {

namespace {

constexpr size_t kNameCapacity = 32;  // bytes per generated name, NUL included

struct Table {
    char names[kParameterCount][kNameCapacity];
    QndlParamInfo infos[kParameterCount];

    void Set(int id, int32_t unit, float min, float max, float defaultValue) {
        infos[id] = {names[id], unit, min, max, defaultValue};
    }
    void Fixed(int id, const char* name, int32_t unit, float min, float max, float defaultValue) {
        std::snprintf(names[id], kNameCapacity, "%s", name);
        Set(id, unit, min, max, defaultValue);
    }

    Table() {
        Fixed(kTargetHardware, "Target Hardware", kAudioUnitParameterUnit_Indexed, 0, 1, 0);
        Fixed(kTargetChannel, "Target Channel", kAudioUnitParameterUnit_Indexed, 0, 5, 0);
        Fixed(kOSCPortOffset, "OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0);
        Fixed(kTestSignal, "Test Signal", kAudioUnitParameterUnit_Indexed, 0, 3, 0);
        Fixed(kInputThru, "Input Thru", kAudioUnitParameterUnit_Indexed, 0, kInputCount / 2, 1);
        Fixed(kSMUXProof, "SMUX Proof", kAudioUnitParameterUnit_Boolean, 0, 1, 0);
        Fixed(kInterfaceCategory, "Interface Category", kAudioUnitParameterUnit_Indexed, 0, 1, 0);
        Fixed(kAdaptiveMode, "Adaptive Mode", kAudioUnitParameterUnit_Boolean, 0, 1, 1);
        for (int n = 0; n < kChannelCount; ++n) {
            std::snprintf(names[kFirstOffset + n], kNameCapacity, "Offset %d", n + 1);
            Set(kFirstOffset + n, kAudioUnitParameterUnit_Generic, -5.34f, 5.34f, 0);
            // Channel n takes input channel n + 2 (1-based), after the thru pair.
            std::snprintf(names[kFirstInput + n], kNameCapacity, "Input %d", n + 1);
            Set(kFirstInput + n, kAudioUnitParameterUnit_Indexed, 0, kInputCount, static_cast<float>(n + 3));
            std::snprintf(names[kFirstFilter + n], kNameCapacity, "Filter %d", n + 1);
            Set(kFirstFilter + n, kAudioUnitParameterUnit_Boolean, 0, 1, 0);
        }
    }
};

const Table kTable;

const char* const kTargetHardwareNames[] = {"Halvard", "Corvel"};
const char* const kTargetChannelNames[] = {"1", "2", "3", "4", "5", "6"};
const char* const kInputThruNames[] = {"Off", "1/2", "3/4", "5/6", "7/8", "9/10"};
const char* const kInputNames[] = {"Off", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
const char* const kCategoryNames[] = {"Cat A", "Cat B"};

const QN::ValueStrings kTargetHardwareStrings = QN::MakeValueStrings(kTargetHardwareNames);
const QN::ValueStrings kTargetChannelStrings = QN::MakeValueStrings(kTargetChannelNames);
const QN::ValueStrings kInputThruStrings = QN::MakeValueStrings(kInputThruNames);
const QN::ValueStrings kInputStrings = QN::MakeValueStrings(kInputNames);
const QN::ValueStrings kCategoryStrings = QN::MakeValueStrings(kCategoryNames);

} // namespace

const QndlParamInfo* ParameterTable() { return kTable.infos; }

const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};

const QN::ValueStrings* ParameterValueNames(int id) {
    if (id >= kFirstInput && id < kFirstInput + kChannelCount)
        return &kInputStrings;
    switch (id) {
    case kTargetHardware: return &kTargetHardwareStrings;
    case kTargetChannel: return &kTargetChannelStrings;
    case kInputThru: return &kInputThruStrings;
    case kInterfaceCategory: return &kCategoryStrings;
    default: return nullptr;
    }
}

} // namespace QndlTidelockFenrowCombiner
