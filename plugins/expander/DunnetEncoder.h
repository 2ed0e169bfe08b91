#pragma once
// The Dunnet byte stream: two-byte messages carrying one 12-bit code for each of four channels
// in turn, one byte per sample (two samples per byte with "SMUX Proof").
#include "plugins/expander/CvCode.h"

#include <cstdint>

namespace QndlTidelockExpander {

struct DunnetSettings {
    bool smuxProof = false;
};

class DunnetEncoder {
public:
    static constexpr int kChannels = 4;

    // At initialize(): phase and latched code 0.
    void Reset();
    // At the start of each rendered slice.
    void BeginSlice(const DunnetSettings& settings);
    // This sample's byte from the four channels' current codes (0..4095).
    uint8_t Next(const int32_t codes[kChannels]);
    // The same from codeOf(channel), a channel's current code, asked for only when the channel's
    // message starts in this sample.
    template <class CodeOf>
    uint8_t NextFrom(const CodeOf& codeOf) {
        const int channel = (m_phase >> 2) & 3;
        // Taken when a message starts, so both bytes carry the same code.
        if ((m_phase & 3) == 0)
            m_latched = codeOf(channel);
        const uint8_t byte = (m_phase & 2) == 0 ? DunnetByte1(m_latched) : DunnetByte2(channel, m_latched);
        m_phase = (m_phase + m_step) & 15;
        return byte;
    }

    // count bytes, handed to put(i, byte): those of count calls of NextFrom where sample i's codes
    // are codeOf(i, channel), a whole message at a time where one fits.
    template <class CodeOf, class Put>
    void NextBlock(const CodeOf& codeOf, const Put& put, uint32_t count) {
        const uint32_t perMessage = m_step == 1 ? 4 : 2; // samples
        uint32_t i = 0;
        while (i < count) {
            if ((m_phase & 3) != 0 || count - i < perMessage) {
                const uint32_t at = i;
                put(i, NextFrom([&](int c) { return codeOf(at, c); }));
                ++i;
                continue;
            }
            // A whole message: both bytes (two samples each with "SMUX Proof") at once.
            const int channel = (m_phase >> 2) & 3;
            m_latched = codeOf(i, channel);
            const uint8_t first = DunnetByte1(m_latched);
            const uint8_t second = DunnetByte2(channel, m_latched);
            if (m_step == 1) {
                put(i, first);
                put(i + 1, first);
                put(i + 2, second);
                put(i + 3, second);
            } else {
                put(i, first);
                put(i + 1, second);
            }
            m_phase = (m_phase + 4) & 15;
            i += perMessage;
        }
    }

    int32_t Phase() const { return m_phase; }

private:
    int32_t m_phase = 0;   // 0..15: channel in bits 2..3, byte in bit 1, SMUX copy in bit 0
    int32_t m_latched = 0; // code of the message being sent
    int32_t m_step = 2;
};

} // namespace QndlTidelockExpander
