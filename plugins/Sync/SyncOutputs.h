#pragma once
// How the Sync plug-in's clock and run states become output samples: DC levels added to the
// stereo input (the clock optionally as a frequency-shift-keyed tone for tape sync), or the
// bytes and gates of an expander frame in the Halvard or Corvel layout with the stereo input
// chained through. Plain C++; audio thread only.
#include "plugins/expander/ExpanderFrame.h"
#include "plugins/expander/ExpanderWord.h"

#include <cstdint>

namespace QndlTidelockSync {

// "QN Hardware Mode" values.
enum HardwareMode : int { kModeDC = 0, kModeHalvard = 1, kModeCorvel = 2 };

// "Clock Output" and "Run Output": 0 "Off", 1..6 "Output 1" .. "Output 6", 7.. "Gates 1/1" ...
constexpr int kFirstGateTarget = 7;
constexpr int kTargetCount = kFirstGateTarget + QndlTidelockExpander::kCorvelGates; // 55

constexpr float kFskLowHz = 1200.0f;  // clock low or muted
constexpr float kFskHighHz = 2400.0f; // clock high

// Per-slice values made from the parameters.
struct SyncOutputSettings {
    int mode = kModeDC;
    bool clockOn = false; // "DINsync Type" is not "Off"
    int clockTarget = 0;  // 0..54
    int runTarget = 0;
    float clockLow = 0.0f; // -1..1
    float clockHigh = 1.0f;
    float runLow = 0.0f;
    float runHigh = 1.0f;
    bool muteClocks = false;
    bool fsk = false;
    float scale = QndlTidelockExpander::kCatAScale; // "Interface Category"
};

// The byte of a level v in -1..1: trunc(v x 255 + 0.5) within 0..255 (NaN reads 0).
uint8_t ByteLevel(float v);

class SyncOutputs {
public:
    static constexpr uint32_t kChunk = 64; // frames formed before any is written

    // At initialize(): the tone's phase back to 0.
    void Reset() { m_phase = 0.0f; }

    // frames samples with constant clock and run states. in and out may be the same buffers.
    void Render(const SyncOutputSettings& s, bool clockHigh, bool runLevel, float sampleRate, const float* inLeft,
                const float* inRight, float* outLeft, float* outRight, uint32_t frames);

    // The bytes of the last frame written in a hardware mode, thru bits included (the sixth is 0
    // in the Halvard layout).
    const uint8_t (&LastBytes() const)[QndlTidelockExpander::kFrameBytes] { return m_lastBytes; }
    float Phase() const { return m_phase; }

private:
    void RenderDC(const SyncOutputSettings& s, bool clockHigh, bool runLevel, float increment, const float* inLeft,
                  const float* inRight, float* outLeft, float* outRight, uint32_t frames);
    void RenderFrame(const SyncOutputSettings& s, bool clockHigh, bool runLevel, float increment, const float* inLeft,
                     const float* inRight, float* outLeft, float* outRight, uint32_t frames);
    // The tone's sample at phase, -1..1, and phase moves on by increment cycles.
    static float NextTone(float& phase, float increment);

    float m_phase = 0.0f; // cycles, 0 <= phase < 1; kept across blocks
    uint8_t m_lastBytes[QndlTidelockExpander::kFrameBytes] = {};
    alignas(16) int32_t m_ownLeft[kChunk] = {};
    alignas(16) int32_t m_ownRight[kChunk] = {};
    alignas(16) float m_frameLeft[kChunk] = {};
    alignas(16) float m_frameRight[kChunk] = {};
};

} // namespace QndlTidelockSync
