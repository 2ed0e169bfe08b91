#pragma once
// What the layer does per parameter unit: host step count, labels.
#include "runtime/au/AudioUnitTypes.h"

namespace QN {
// The unit label shown beside a value ("Hz", "ms", ...); empty for units without one.
const char* ParameterUnitLabel(int32_t unit);
} // namespace QN
