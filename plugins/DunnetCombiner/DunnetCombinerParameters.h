#pragma once
// The Dunnet combiner's parameter layout and table.
#include "plugins/combiner/CombinerTable.h"

namespace QndlTidelockDunnetCombiner {

constexpr QndlTidelockCombiner::CombinerLayout kLayout{4, 6, false};
static_assert(kLayout.ParameterCount() == 19, "table size fixed by stored states");

// Built once; valid for the module's life.
const QndlTidelockCombiner::CombinerTable& Table();

} // namespace QndlTidelockDunnetCombiner
