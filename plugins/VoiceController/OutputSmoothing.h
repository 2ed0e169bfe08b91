#pragma once
// The output smoother over one slice of an output, without its per-sample work where it would
// change nothing: with smoothing off the smoother only holds raw values (NaN and infinities to
// 0, magnitudes at the sample limit), so a slice already within the limit is just checked.
#include "plugins/dsp/OutputSmoother.h"

#include <cstdint>

namespace QndlTidelockVoiceController {

// OutputSmoother::Process over buffer, in place.
void SmoothSlice(OutputSmoother& smoother, float* buffer, uint32_t frames);

} // namespace QndlTidelockVoiceController
