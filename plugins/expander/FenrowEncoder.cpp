#include "plugins/expander/FenrowEncoder.h"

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

uint8_t FenrowEncoder::Next(const int32_t codes[kChannels]) {
    return NextFrom([codes](int channel) { return codes[channel]; });
}

} // namespace QndlTidelockExpander
