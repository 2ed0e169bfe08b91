/*
 * Builds the combiner's table from kLayout on the first Table() call and returns that same object
 * afterwards.
 */
#include "plugins/FenrowCombiner/FenrowCombinerParameters.h"

namespace QndlTidelockFenrowCombiner {

const QndlTidelockCombiner::CombinerTable& Table() {
    static const QndlTidelockCombiner::CombinerTable table(kLayout);
    return table;
}

} // namespace QndlTidelockFenrowCombiner
