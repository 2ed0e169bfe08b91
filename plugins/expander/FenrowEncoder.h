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
    static constexpr int32_t kNeverSent = 4096; // last-sent value no code can have
    // The combiners count every channel as changed at the start of the first two slices.
    static constexpr int kCombinerFreshSlices = 2;

    // At initialize(): phase and code 0, every last-sent code kNeverSent; at the start of each
    // of the next freshSlices slices every channel counts as changed again.
    void Reset(int freshSlices);
    // At the start of each rendered slice.
    void BeginSlice(const FenrowSettings& settings);
    // This sample's byte from the eight channels' current codes (0..4095).
    uint8_t Next(const int32_t codes[kChannels]) {
        return Emit([&] { ChooseFromAll(codes); });
    }
    // The same from codeOf(channel), a channel's current code, asked for only at a message's first
    // sample and only for the channels its choice looks at.
    template <class CodeOf>
    uint8_t NextFrom(const CodeOf& codeOf) {
        return Emit([&] { ChooseCode(codeOf); });
    }

    // count bytes, handed to put(i, byte): those of count calls of NextFrom where sample i's codes
    // are codeOf(i, channel), a whole message at a time where one fits.
    template <class CodeOf, class Put>
    void NextBlock(const CodeOf& codeOf, const Put& put, uint32_t count) {
        Block([&](uint32_t i) { ChooseCode([&](int c) { return codeOf(i, c); }); }, put, count);
    }
    // The same from codes that hold through all count bytes: those of count calls of Next(codes).
    template <class Put>
    void NextHeld(const int32_t codes[kChannels], const Put& put, uint32_t count) {
        uint32_t changed = Changed(codes);
        Block([&](uint32_t) { ChooseFromChanged(codes, changed); }, put, count);
    }

    int32_t Phase() const { return m_phase; }
    int32_t LastSent(int channel) const { return m_lastSent[channel]; }

private:
    // This sample's byte; choose() picks the code at a message's first sample.
    template <class Choose>
    uint8_t Emit(const Choose& choose) {
        const int k = (m_phase >> 1) & 3;
        // The code is chosen once per message, at its first sample; a SMUX copy repeats it.
        if (k == 0 && (m_phase & 7) == 0)
            choose();
        const int channel = (m_phase >> 3) & 7;
        const uint8_t byte = k == 0 ? FenrowByte1(m_code) : k == 1 ? FenrowByte2(m_code) : FenrowByte3(channel, m_code);
        int32_t next = m_phase + m_step;
        if ((next & 7) == 6)
            next += 2;
        m_phase = next & 63;
        return byte;
    }

    // count bytes to put(i, byte); chooseAt(i) picks the code of a message that starts at byte i.
    template <class ChooseAt, class Put>
    void Block(const ChooseAt& chooseAt, const Put& put, uint32_t count) {
        const uint32_t perMessage = m_step == 1 ? 6 : 3; // samples
        uint32_t i = 0;
        while (i < count) {
            if ((m_phase & 7) != 0 || count - i < perMessage) {
                put(i, Emit([&] { chooseAt(i); }));
                ++i;
                continue;
            }
            // A whole message at once: its three bytes (two samples each with "SMUX Proof"), then
            // the first phase of the next slot.
            chooseAt(i);
            const uint8_t first = FenrowByte1(m_code);
            const uint8_t second = FenrowByte2(m_code);
            const uint8_t third = FenrowByte3((m_phase >> 3) & 7, m_code);
            if (m_step == 1) {
                put(i, first);
                put(i + 1, first);
                put(i + 2, second);
                put(i + 3, second);
                put(i + 4, third);
                put(i + 5, third);
            } else {
                put(i, first);
                put(i + 1, second);
                put(i + 2, third);
            }
            m_phase = ((m_phase & ~7) + 8) & 63;
            i += perMessage;
        }
    }

    // ChooseCode with every code at hand: the channels that changed found at once.
    void ChooseFromAll(const int32_t codes[kChannels]);
    // Bit j: codes[j] differs from the code last sent on channel j.
    uint32_t Changed(const int32_t codes[kChannels]) const;
    // ChooseCode from codes and the channels of them that changed, which an adaptive choice keeps
    // up to date.
    void ChooseFromChanged(const int32_t codes[kChannels], uint32_t& changed) {
        const int c = (m_phase >> 3) & 7;
        if (!m_adaptive) {
            m_code = codes[c];
            m_lastSent[c] = m_code;
            return;
        }
        // The changed channels in the order they are tried: c, c + 1, ... (modulo 8).
        const uint32_t tried = ((changed >> c) | (changed << (kChannels - c))) & 0xFFu;
        if (tried == 0) {
            // Nothing changed: resend the eighth channel tried, the one before this slot.
            m_code = codes[(c + 7) & 7];
            m_phase += 56;
            return;
        }
        const int passed = __builtin_ctz(tried);
        const int j = (c + passed) & 7;
        m_lastSent[j] = codes[j];
        m_code = codes[j];
        m_phase += 8 * passed;
        changed &= ~(1u << j);
    }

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

    int32_t m_phase = 0; // 0..63: channel slot in bits 3..5, byte in bits 1..2, SMUX copy in bit 0
    int32_t m_code = 0;  // code of the message being sent
    int32_t m_lastSent[kChannels] = {kNeverSent, kNeverSent, kNeverSent, kNeverSent,
                                     kNeverSent, kNeverSent, kNeverSent, kNeverSent};
    int32_t m_freshSlices = 0; // slices left that start by forgetting the last-sent codes
    int32_t m_step = 2;
    bool m_adaptive = true;
};

} // namespace QndlTidelockExpander
