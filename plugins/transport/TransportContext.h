#pragma once
// The host's process context of a block as the tempo-driven plug-ins read it, once per block on
// the audio thread: only the fields whose valid flags are set.
#include "plugins/dsp/HostTiming.h"
#include "plugins/expander/TransportReading.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace QndlTidelockGlobals {

// Everything the clocks follow (tempo, position, time signature, bar, cycle, play state). No
// context reads as playing at tempo 0.
QndlTidelockExpander::TransportReading ReadTransportContext(const Steinberg::Vst::ProcessContext* context);

// Play state, tempo and position alone: a tempo that is not a positive finite number reads as
// none, a position that is not finite as 0.
HostTiming ReadHostTiming(const Steinberg::Vst::ProcessContext* context);

} // namespace QndlTidelockGlobals
