/*
 * Hands the combiner base its Dunnet layout, table and module kind, then resets through
 * initialize() once the base is constructed.
 */
#include "plugins/DunnetCombiner/QndlTidelockDunnetCombiner.h"

namespace QndlTidelockDunnetCombiner {

QndlTidelock::QndlTidelock()
: QndlTidelockCombiner::QndlTidelockCombiner(kLayout, Table(), QndlTidelockExpander::CvModule::kDunnet) {
    initialize();
}

Steinberg::FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

} // namespace QndlTidelockDunnetCombiner
