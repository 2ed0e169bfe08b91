/*
 * Holds the signed scales; the lookup's + 2 skips the negative half.
 */
#include "plugins/expander/ExpanderWord.h"

namespace QndlTidelockExpander {

const float kCategoryScales[4] = {-kCatBScale, -kCatAScale, kCatBScale, kCatAScale};

float CategoryScale(int category) { return kCategoryScales[(category == kCatB ? 0 : 1) + 2]; }

} // namespace QndlTidelockExpander
