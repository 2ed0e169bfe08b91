/*
 * Binds the shared combiner to the Fenrow layout, table and module kind, and creates its
 * instances.
 */
#include "plugins/FenrowCombiner/QndlTidelockFenrowCombiner.h"

namespace QndlTidelockFenrowCombiner {

QndlTidelock::QndlTidelock()
: QndlTidelockCombiner::QndlTidelockCombiner(kLayout, Table(), QndlTidelockExpander::CvModule::kFenrow) {
    // Runs once the base is complete, so virtual calls made from it can reach this class's
    // overrides.
    initialize();
}

Steinberg::FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

} // namespace QndlTidelockFenrowCombiner
