#pragma once
// One slice of the Corvel controller's output: the six data bytes of the slice, the gates that
// input channels switch, the serial MIDI lines, the Corvel layout and a chained-in thru frame,
// as the samples of the stereo output. Or, under a test signal, the test frames. Audio thread.
#include "plugins/expander/ExpanderFrame.h"
#include "plugins/expander/ExpanderTestPattern.h"
#include "plugins/expander/ExpanderWord.h"
#include "plugins/expander/MidiOutStreams.h"

#include <cstdint>

namespace QndlTidelockExpander {

constexpr int kCorvelInputChannels = 8;

// Per slice, from the parameters and the gate groups.
struct CorvelSlice {
    uint8_t bytes[kFrameBytes] = {};          // data bytes before the per-sample gates
    int inputGate[kCorvelInputChannels] = {}; // "Input k To Gate": 0 off, else gate + 1 (1..48)
    float scale = kCatAScale;                 // category scale
};

struct CorvelBuffers {
    const float* inputs[kCorvelInputChannels] = {}; // input channels 1..8, frames samples each
    const float* thruLeft = nullptr;
    const float* thruRight = nullptr;
    float thruGain = 0.0f; // 1 with thru on, 0 off
    float* outLeft = nullptr;
    float* outRight = nullptr;
};

// A data byte from a plain parameter value: its integer part in 0..255 (NaN reads 0).
uint8_t ParameterByte(float value);

class CorvelFrame {
public:
    static constexpr uint32_t kChunk = 64; // samples formed before any is written

    // The frames of the slice; the streams send their bits (they were configured for the slice).
    // editorBytes (six, or none) receives the bytes of the last frame, thru bits included.
    void Render(const CorvelSlice& slice, const CorvelBuffers& buffers, MidiOutStreams& streams, uint32_t frames,
                uint8_t* editorBytes);
    // The frames of "Test Signal" signal (1..4) from the pattern's counter alone, converted by
    // the reciprocal of the scale.
    static void RenderTest(ExpanderTestPattern& pattern, int signal, float scale, float* outLeft, float* outRight,
                           uint32_t frames);

private:
    alignas(16) int32_t m_ownLeft[kChunk] = {};
    alignas(16) int32_t m_ownRight[kChunk] = {};
    alignas(16) float m_frameLeft[kChunk] = {};
    alignas(16) float m_frameRight[kChunk] = {};
};

} // namespace QndlTidelockExpander
