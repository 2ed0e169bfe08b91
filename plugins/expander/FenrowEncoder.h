#pragma once
// The Fenrow byte stream: three-byte messages carrying one 12-bit code for one of eight
// channels, one byte per sample (two with "SMUX Proof"). In "Adaptive Mode" a message start
// goes to the next channel whose code changed since it was last sent.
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

    int32_t Phase() const { return m_phase; }
    int32_t LastSent(int channel) const { return m_lastSent[channel]; }

private:
    void ChooseCode(const int32_t codes[kChannels]);

    int32_t m_phase = 0;  // 0..63: channel slot in bits 3..5, byte in bits 1..2, SMUX copy in bit 0
    int32_t m_code = 0;   // code of the message being sent
    int32_t m_lastSent[kChannels] = {kNeverSent, kNeverSent, kNeverSent, kNeverSent,
                                     kNeverSent, kNeverSent, kNeverSent, kNeverSent};
    int32_t m_freshSlices = 0;  // slices left that start by forgetting the last-sent codes
    int32_t m_step = 2;
    bool m_adaptive = true;
};

} // namespace QndlTidelockExpander
