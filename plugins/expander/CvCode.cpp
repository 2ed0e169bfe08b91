/*
 * Turns an offset setting into the whole codes that CvCode adds before its clamp.
 */
#include "plugins/expander/CvCode.h"

namespace QndlTidelockExpander {

int32_t OffsetCodes(float offset) {
    // NaN fails all three comparisons and becomes 0; casting it to an integer would be undefined.
    const float limited = offset > kOffsetMax    ? kOffsetMax
                          : offset < -kOffsetMax ? -kOffsetMax
                          : offset == offset     ? offset
                                                 : 0.0f;
    // Truncates toward zero: 5.34 gives 2050.56, so 2050, and -5.34 gives -2050.
    return static_cast<int32_t>(limited * 384.0f);
}

} // namespace QndlTidelockExpander
