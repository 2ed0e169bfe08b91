#include "plugins/expander/CorvelFrame.h"

#include "plugins/expander/FrameBlockWriter.h"

#include <cstring>

namespace QndlTidelockExpander {

uint8_t ParameterByte(float value) {
    if (!(value >= 1.0f))
        return 0;  // below 1, or NaN
    if (value >= 255.0f)
        return 255;
    return static_cast<uint8_t>(value);
}

void CorvelFrame::Render(const CorvelSlice& slice, const CorvelBuffers& buffers, MidiOutStreams& streams,
                         uint32_t frames, uint8_t* editorBytes) {
    // Only the input channels that switch a gate are read, each with its gate's byte and bit.
    int gateInputs = 0;
    const float* gateSource[kCorvelInputChannels];
    int gateByte[kCorvelInputChannels];
    uint8_t gateBit[kCorvelInputChannels];
    for (int k = 0; k < kCorvelInputChannels; ++k) {
        const int target = slice.inputGate[k];
        if (target < 1 || target > kCorvelGates || !buffers.inputs[k])
            continue;
        gateSource[gateInputs] = buffers.inputs[k];
        gateByte[gateInputs] = (target - 1) >> 3;
        gateBit[gateInputs] = static_cast<uint8_t>(1u << ((target - 1) & 7));
        ++gateInputs;
    }
    const FrameWords held = PackFrame(FrameLayout::kCorvel, slice.bytes);
    // With no input gate and every serial line idle each frame is the slice's own.
    bool constant = gateInputs == 0;
    for (int s = 0; constant && s < streams.StreamsInUse(); ++s)
        constant = streams.Phase(s) == 0;

    FrameWords last = held;
    for (uint32_t start = 0; start < frames; start += kChunk) {
        const uint32_t count = frames - start < kChunk ? frames - start : kChunk;
        if (constant) {
            for (uint32_t i = 0; i < count; ++i) {
                m_ownLeft[i] = held.left;
                m_ownRight[i] = held.right;
            }
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t bytes[kFrameBytes];
                std::memcpy(bytes, slice.bytes, kFrameBytes);
                // "Above 0" is false for NaN: a bad sample leaves its gate clear.
                for (int g = 0; g < gateInputs; ++g)
                    if (gateSource[g][start + i] > 0.0f)
                        bytes[gateByte[g]] = static_cast<uint8_t>(bytes[gateByte[g]] | gateBit[g]);
                streams.WriteSample(bytes);
                const FrameWords words = PackFrame(FrameLayout::kCorvel, bytes);
                m_ownLeft[i] = words.left;
                m_ownRight[i] = words.right;
            }
        }
        // Every input sample of the chunk is read before its first output is written: a host may
        // hand the same buffer as an input and an output.
        const float* thruLeft = buffers.thruLeft + start;
        const float* thruRight = buffers.thruRight + start;
        const uint32_t end = count - 1;
        last.left = m_ownLeft[end] | ThruWord(thruLeft[end] * buffers.thruGain, slice.scale);
        last.right = m_ownRight[end] | ThruWord(thruRight[end] * buffers.thruGain, slice.scale);
        WriteFrames(m_ownLeft, m_ownRight, thruLeft, thruRight, buffers.thruGain, slice.scale, m_frameLeft,
                    m_frameRight, count);
        std::memcpy(buffers.outLeft + start, m_frameLeft, count * sizeof(float));
        std::memcpy(buffers.outRight + start, m_frameRight, count * sizeof(float));
    }
    if (frames > 0 && editorBytes)
        EditorBytes(FrameLayout::kCorvel, last, editorBytes);
}

void CorvelFrame::RenderTest(ExpanderTestPattern& pattern, int signal, float scale, float* outLeft, float* outRight,
                             uint32_t frames) {
    const float reciprocal = 1.0f / scale;
    for (uint32_t i = 0; i < frames; ++i) {
        const FrameWords words = pattern.Next(signal, FrameLayout::kCorvel);
        // A first byte of 0x80 and above sets bit 23: the word is negative, -m x (1/S).
        const int32_t left = words.left - ((words.left & kWordSignBit) << 1);
        const int32_t right = words.right - ((words.right & kWordSignBit) << 1);
        outLeft[i] = static_cast<float>(left) * reciprocal;
        outRight[i] = static_cast<float>(right) * reciprocal;
    }
}

} // namespace QndlTidelockExpander
