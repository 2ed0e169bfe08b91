#pragma once
// The Fenrow byte stream: three-byte messages carrying one 12-bit code for one of eight
// channels, one byte per sample (two with "SMUX Proof"). In "Adaptive Mode" a message start
// goes to the next channel whose code changed since it was last sent.
#include "plugins/expander/CvCode.h"

#include <cstdint>

namespace QndlTidelockExpander {

struct FenrowSettings {
    bool smuxProof = false;
    bool adaptive = true;
};

class FenrowEncoder {
public:
    static constexpr int kChannels = 8;
    static constexpr int32_t kNeverSent = 4096;  // last-sent value no code can have
    // The combiners count every channel as changed at the start of the first two slices.
    static constexpr int kCombinerFreshSlices = 2;

    // At initialize(): phase and code 0, every last-sent code kNeverSent; at the start of each
    // of the next freshSlices slices every channel counts as changed again.
    void Reset(int freshSlices);
    // At the start of each rendered slice.
    void BeginSlice(const FenrowSettings& settings);
    // This sample's byte from the eight channels' current codes (0..4095).
    uint8_t Next(const int32_t codes[kChannels]);
    // The same from codeOf(channel), a channel's current code, asked for only at a message's first
    // sample and only for the channels its choice looks at.
    template <class CodeOf>
    uint8_t NextFrom(const CodeOf& codeOf) {
        const int k = (m_phase >> 1) & 3;
        // The code is chosen once per message, at its first sample; a SMUX copy repeats it.
        if (k == 0 && (m_phase & 7) == 0)
            ChooseCode(codeOf);
        const int channel = (m_phase >> 3) & 7;
        const uint8_t byte =
            k == 0 ? FenrowByte1(m_code) : k == 1 ? FenrowByte2(m_code) : FenrowByte3(channel, m_code);
        int32_t next = m_phase + m_step;
        if ((next & 7) == 6)
            next += 2;
        m_phase = next & 63;
        return byte;
    }

    int32_t Phase() const { return m_phase; }
    int32_t LastSent(int channel) const { return m_lastSent[channel]; }

private:
    template <class CodeOf>
    void ChooseCode(const CodeOf& codeOf) {
        const int c = (m_phase >> 3) & 7;
        if (!m_adaptive) {
            m_code = codeOf(c);
            m_lastSent[c] = m_code;
            return;
        }
        int32_t code = 0;
        for (int passed = 0; passed < kChannels; ++passed) {
            const int j = (c + passed) & 7;
            code = codeOf(j);
            if (code != m_lastSent[j]) {
                m_lastSent[j] = code;
                m_code = code;
                m_phase += 8 * passed;
                return;
            }
        }
        // Nothing changed: resend the eighth channel tried, the one before this slot.
        m_code = code;
        m_phase += 56;
    }

    int32_t m_phase = 0;  // 0..63: channel slot in bits 3..5, byte in bits 1..2, SMUX copy in bit 0
    int32_t m_code = 0;   // code of the message being sent
    int32_t m_lastSent[kChannels] = {kNeverSent, kNeverSent, kNeverSent, kNeverSent,
                                     kNeverSent, kNeverSent, kNeverSent, kNeverSent};
    int32_t m_freshSlices = 0;  // slices left that start by forgetting the last-sent codes
    int32_t m_step = 2;
    bool m_adaptive = true;
};

} // namespace QndlTidelockExpander
