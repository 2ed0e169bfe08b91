#include "plugins/expander/FenrowEncoder.h"

#include "plugins/expander/CvCode.h"

namespace QndlTidelockExpander {

void FenrowEncoder::Reset(int freshSlices) {
    m_phase = 0;
    m_code = 0;
    for (int32_t& code : m_lastSent)
        code = kNeverSent;
    m_freshSlices = freshSlices > 0 ? freshSlices : 0;
}

void FenrowEncoder::BeginSlice(const FenrowSettings& settings) {
    if (m_freshSlices > 0) {
        --m_freshSlices;
        for (int32_t& code : m_lastSent)
            code = kNeverSent;
    }
    m_step = settings.smuxProof ? 1 : 2;
    m_adaptive = settings.adaptive;
    if (!settings.smuxProof)
        m_phase &= ~1;
}

void FenrowEncoder::ChooseCode(const int32_t codes[kChannels]) {
    const int c = (m_phase >> 3) & 7;
    if (!m_adaptive) {
        m_code = codes[c];
        m_lastSent[c] = m_code;
        return;
    }
    for (int passed = 0; passed < kChannels; ++passed) {
        const int j = (c + passed) & 7;
        if (codes[j] != m_lastSent[j]) {
            m_lastSent[j] = codes[j];
            m_code = codes[j];
            m_phase += 8 * passed;
            return;
        }
    }
    // Nothing changed: resend the eighth channel tried, the one before this slot.
    m_code = codes[(c + 7) & 7];
    m_phase += 56;
}

uint8_t FenrowEncoder::Next(const int32_t codes[kChannels]) {
    const int k = (m_phase >> 1) & 3;
    // The code is chosen once per message, at its first sample; a SMUX copy repeats it.
    if (k == 0 && (m_phase & 7) == 0)
        ChooseCode(codes);
    const int channel = (m_phase >> 3) & 7;
    const uint8_t byte = k == 0 ? FenrowByte1(m_code) : k == 1 ? FenrowByte2(m_code) : FenrowByte3(channel, m_code);
    int32_t next = m_phase + m_step;
    if ((next & 7) == 6)
        next += 2;
    m_phase = next & 63;
    return byte;
}

} // namespace QndlTidelockExpander
