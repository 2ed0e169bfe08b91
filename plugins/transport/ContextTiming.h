#pragma once
// The host's transport of one block as the tempo-driven plug-ins read it: a block without a
// process context counts as playing at position 0 without a tempo. A tempo that is not a
// positive finite number reads as none, a position that is not finite as 0.
#include "plugins/dsp/HostTiming.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <cmath>

namespace QndlTidelockGlobals {

inline HostTiming ReadHostTiming(const Steinberg::Vst::ProcessContext* context) {
    using Steinberg::Vst::ProcessContext;
    HostTiming timing;
    if (!context)
        return timing;
    timing.playing = (context->state & ProcessContext::kPlaying) != 0;
    if ((context->state & ProcessContext::kTempoValid) && std::isfinite(context->tempo) && context->tempo > 0.0)
        timing.tempo = context->tempo;
    if ((context->state & ProcessContext::kProjectTimeMusicValid) && std::isfinite(context->projectTimeMusic))
        timing.position = context->projectTimeMusic;
    return timing;
}

} // namespace QndlTidelockGlobals
