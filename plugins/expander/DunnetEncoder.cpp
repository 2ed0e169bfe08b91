/*
 * Resets the stream and sets its step per slice.
 */
#include "plugins/expander/DunnetEncoder.h"

namespace QndlTidelockExpander {

void DunnetEncoder::Reset() {
    m_phase = 0;
    m_latched = 0;
}

void DunnetEncoder::BeginSlice(const DunnetSettings& settings) {
    m_step = settings.smuxProof ? 1 : 2;
    // From an odd phase, steps of 2 would never reach a message start.
    if (!settings.smuxProof)
        m_phase &= ~1;
}

uint8_t DunnetEncoder::Next(const int32_t codes[kChannels]) {
    return NextFrom([codes](int channel) { return codes[channel]; });
}

} // namespace QndlTidelockExpander
