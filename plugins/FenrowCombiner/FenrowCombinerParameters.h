#pragma once
// The Fenrow combiner's parameter layout and table.
#include "plugins/combiner/CombinerTable.h"

namespace QndlTidelockFenrowCombiner {

constexpr QndlTidelockCombiner::CombinerLayout kLayout{8, 10, true};
static_assert(kLayout.ParameterCount() == 32, "table size fixed by stored states");

// Built once; valid for the module's life.
const QndlTidelockCombiner::CombinerTable& Table();

} // namespace QndlTidelockFenrowCombiner
