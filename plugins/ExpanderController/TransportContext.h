#pragma once
// The host's process context of a block as the clocks read it (tempo, position, time signature,
// bar, cycle, play state): only the fields whose valid flags are set. Audio thread.
#include "plugins/expander/TransportReading.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace QndlTidelockExpanderController {

// No context reads as playing at tempo 0.
QndlTidelockExpander::TransportReading ReadTransportContext(const Steinberg::Vst::ProcessContext* context);

} // namespace QndlTidelockExpanderController
