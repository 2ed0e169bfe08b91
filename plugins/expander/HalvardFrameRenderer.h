#pragma once
// One slice of the Halvard controller's output: the five data bytes of the slice (parameters,
// pitch channels, gate groups), audio-driven bytes and gates per sample, the serial MIDI bits,
// the thru frame OR-ed in, and the words as samples; or a test pattern. Audio thread only.
#include "plugins/expander/ExpanderFrame.h"
#include "plugins/expander/ExpanderTestPattern.h"
#include "plugins/expander/MidiOutStreams.h"

#include <cstdint>

namespace QndlTidelockExpander {

constexpr int kHalvardBytes = 5;
constexpr int kHalvardInputChannels = 8;

// Per-slice settings.
struct HalvardSliceSettings {
    uint8_t bytes[kHalvardBytes] = {};                   // the slice's bytes before the inputs
    int byteInput[kHalvardBytes] = {-1, -1, -1, -1, -1}; // input channel 0..7 of a byte, -1 off
    bool bipolar[kHalvardBytes] = {};                    // "Input Mode n" "Bipolar"
    int inputGate[kHalvardInputChannels] = {};           // gate + 1 set by input channel k, 0 off
    int thruPair = -1;                                   // input channels 2p, 2p + 1, -1 off
    float scale = 8388608.0f;                            // category scale
    int testSignal = 0;                                  // 0 off, else the test pattern
};

// One pitch channel's contribution to the slice's bytes.
struct HalvardPitchChannel {
    bool on = false; // its MIDI channel is not off
    float note = 0.0f;
    int rangeMin = 48;
    bool gate = false;
    int gateOutput = 0;     // 0 off, 1..5 a byte, 6..45 gate g - 6
    int velocityOutput = 0; // 0 off, 1..5 a byte
    float velocity = 0.0f;  // 0..1
};

// Bytes b1..b5 of a slice: the "Output n" values, each pitch channel c's pitch (4 steps per
// semitone, modulo 64 semitones) added to byte c, its gate and velocity added or set, the gate
// groups' bits OR-ed in, then each byte limited to 255.
void HalvardSliceBytes(const int outputs[kHalvardBytes], const HalvardPitchChannel channels[2],
                       const uint8_t groupBits[kHalvardBytes], uint8_t bytes[kHalvardBytes]);

// The byte of an audio input sample: clamp(trunc(K x + O) + base, 0, 255), K, O = 255, 0.5
// (unipolar) or 127, 128.5 (bipolar). NaN reads as 0 and huge samples saturate.
inline int32_t InputByte(float x, bool bipolar, int32_t base) {
    // Beyond +-4 the byte saturates whatever the base (at most 255).
    const float limited = x > 4.0f ? 4.0f : x < -4.0f ? -4.0f : x == x ? x : 0.0f;
    const int32_t value =
        bipolar ? static_cast<int32_t>(127.0f * limited + 128.5f) : static_cast<int32_t>(255.0f * limited + 0.5f);
    const int32_t sum = value + base;
    return sum < 0 ? 0 : sum > 255 ? 255 : sum;
}

struct HalvardBuffers {
    const float* in[kHalvardInputChannels] = {};
    float* outLeft = nullptr;
    float* outRight = nullptr;
};

// frames samples; the serial streams write their bits (and move) only outside the test patterns.
// editorBytes (six) receives the last frame's bytes outside the test patterns.
void RenderHalvardSlice(const HalvardSliceSettings& settings, const HalvardBuffers& buffers, uint32_t frames,
                        MidiOutStreams& streams, ExpanderTestPattern& testPattern, uint8_t* editorBytes);

} // namespace QndlTidelockExpander
