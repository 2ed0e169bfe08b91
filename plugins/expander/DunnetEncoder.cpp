#include "plugins/expander/DunnetEncoder.h"

#include "plugins/expander/CvCode.h"

namespace QndlTidelockExpander {

void DunnetEncoder::Reset() {
    m_phase = 0;
    m_latched = 0;
}

void DunnetEncoder::BeginSlice(const DunnetSettings& settings) {
    m_step = settings.smuxProof ? 1 : 2;
    if (!settings.smuxProof)
        m_phase &= ~1;
}

uint8_t DunnetEncoder::Next(const int32_t codes[kChannels]) {
    const int channel = (m_phase >> 2) & 3;
    // Taken when a message starts, so both bytes carry the same code.
    if ((m_phase & 3) == 0)
        m_latched = codes[channel];
    const uint8_t byte = (m_phase & 2) == 0 ? DunnetByte1(m_latched) : DunnetByte2(channel, m_latched);
    m_phase = (m_phase + m_step) & 15;
    return byte;
}

} // namespace QndlTidelockExpander
