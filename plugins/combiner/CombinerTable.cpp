/*
 * Builds a combiner's parameter table from its layout: the constructor writes a name, unit, range
 * and default for each id the layout hands out, and ValueNames finds the list of value names for
 * an id. A name goes into m_names first, and Set then makes the info entry from it. The input
 * lists share arrays sized for the largest combiner, and a smaller one shows only their leading
 * entries.
 */
#include "plugins/combiner/CombinerTable.h"

#include <cstdio>

namespace QndlTidelockCombiner {

namespace {
const char* const kTargetHardwareNames[] = {"Halvard", "Corvel"};
const char* const kTargetChannelNames[] = {"1", "2", "3", "4", "5", "6"};
const char* const kInputThruNames[] = {"Off", "1/2", "3/4", "5/6", "7/8", "9/10"};
const char* const kInputNames[] = {"Off", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
const char* const kCategoryNames[] = {"Cat A", "Cat B"};
// One entry for "Off" plus one per pair or channel: 10 / 2 + 1 = 6 and 10 + 1 = 11. The counts set
// in the constructor stay inside the arrays while a layout has at most kMaxCombinerInputs inputs.
static_assert(sizeof(kInputThruNames) / sizeof(kInputThruNames[0]) == kMaxCombinerInputs / 2 + 1);
static_assert(sizeof(kInputNames) / sizeof(kInputNames[0]) == kMaxCombinerInputs + 1);

const QN::ValueStrings kTargetHardwareStrings = QN::MakeValueStrings(kTargetHardwareNames);
const QN::ValueStrings kTargetChannelStrings = QN::MakeValueStrings(kTargetChannelNames);
const QN::ValueStrings kCategoryStrings = QN::MakeValueStrings(kCategoryNames);
} // namespace

CombinerTable::CombinerTable(const CombinerLayout& layout)
: m_layout(layout), m_inputThruNames{kInputThruNames, static_cast<uint32_t>(layout.InputBuses() + 1)},
  m_inputNames{kInputNames, static_cast<uint32_t>(layout.inputCount + 1)} {
    const float inputs = static_cast<float>(layout.inputCount);
    Fixed(layout.TargetHardware(), "Target Hardware", kAudioUnitParameterUnit_Indexed, 0, 1, 0);
    Fixed(layout.TargetChannel(), "Target Channel", kAudioUnitParameterUnit_Indexed, 0, 5, 0);
    Fixed(layout.OSCPortOffset(), "OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0);
    Fixed(layout.TestSignal(), "Test Signal", kAudioUnitParameterUnit_Indexed, 0, 3, 0);
    Fixed(layout.InputThru(), "Input Thru", kAudioUnitParameterUnit_Indexed, 0, inputs / 2, 1);
    Fixed(layout.SMUXProof(), "SMUX Proof", kAudioUnitParameterUnit_Boolean, 0, 1, 0);
    Fixed(layout.InterfaceCategory(), "Interface Category", kAudioUnitParameterUnit_Indexed, 0, 1, 0);
    // Without the switch AdaptiveMode() is -1, which would index in front of both arrays.
    if (layout.adaptive)
        Fixed(layout.AdaptiveMode(), "Adaptive Mode", kAudioUnitParameterUnit_Boolean, 0, 1, 1);
    for (int n = 0; n < layout.channelCount; ++n) {
        std::snprintf(m_names[layout.FirstOffset() + n], kNameCapacity, "Offset %d", n + 1);
        Set(layout.FirstOffset() + n, kAudioUnitParameterUnit_Generic, -5.34f, 5.34f, 0);
        // Channel n takes input channel n + 3 (1-based), after the thru pair.
        std::snprintf(m_names[layout.FirstInput() + n], kNameCapacity, "Input %d", n + 1);
        // The default indexes the input names, so channel 0 starts on "3" and channel 7 on "10".
        // It stays within the maximum only if inputCount is at least channelCount + 2.
        Set(layout.FirstInput() + n, kAudioUnitParameterUnit_Indexed, 0, inputs, static_cast<float>(n + 3));
        std::snprintf(m_names[layout.FirstFilter() + n], kNameCapacity, "Filter %d", n + 1);
        Set(layout.FirstFilter() + n, kAudioUnitParameterUnit_Boolean, 0, 1, 0);
    }
}

// The id is not checked: it must lie in 0..kMaxCombinerParameters - 1, with its name already in
// m_names.
void CombinerTable::Set(int id, int32_t unit, float min, float max, float defaultValue) {
    m_infos[id] = {m_names[id], unit, min, max, defaultValue};
}

void CombinerTable::Fixed(int id, const char* name, int32_t unit, float min, float max, float defaultValue) {
    std::snprintf(m_names[id], kNameCapacity, "%s", name);
    Set(id, unit, min, max, defaultValue);
}

// Ids without a list, such as the offsets and "Test Signal", give null.
const QN::ValueStrings* CombinerTable::ValueNames(int id) const {
    if (id >= m_layout.FirstInput() && id < m_layout.FirstInput() + m_layout.channelCount)
        return &m_inputNames;
    if (id == m_layout.TargetHardware())
        return &kTargetHardwareStrings;
    if (id == m_layout.TargetChannel())
        return &kTargetChannelStrings;
    if (id == m_layout.InputThru())
        return &m_inputThruNames;
    if (id == m_layout.InterfaceCategory())
        return &kCategoryStrings;
    return nullptr;
}

} // namespace QndlTidelockCombiner
