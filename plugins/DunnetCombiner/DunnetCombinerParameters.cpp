/*
 * Builds the table from kLayout on the first call and shares it afterwards.
 */
#include "plugins/DunnetCombiner/DunnetCombinerParameters.h"

namespace QndlTidelockDunnetCombiner {

const QndlTidelockCombiner::CombinerTable& Table() {
    static const QndlTidelockCombiner::CombinerTable table(kLayout);
    return table;
}

} // namespace QndlTidelockDunnetCombiner
