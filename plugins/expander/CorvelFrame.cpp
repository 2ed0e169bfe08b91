#include "plugins/expander/CorvelFrame.h"

#include "plugins/expander/FrameBlockWriter.h"

#include <cstring>

namespace QndlTidelockExpander {

uint8_t ParameterByte(float value) {
    if (!(value >= 1.0f))
        return 0; // below 1, or NaN
    if (value >= 255.0f)
        return 255;
    return static_cast<uint8_t>(value);
}

void CorvelFrame::Render(const CorvelSlice& slice, const CorvelBuffers& buffers, MidiOutStreams& streams,
                         uint32_t frames, uint8_t* editorBytes) {
    // Only the input channels that switch a gate are read, each with its gate's bit in its word.
    int gateInputs = 0;
    const float* gateSource[kCorvelInputChannels];
    int32_t gateMask[kCorvelInputChannels];
    bool gateRight[kCorvelInputChannels];
    for (int k = 0; k < kCorvelInputChannels; ++k) {
        const int target = slice.inputGate[k];
        if (target < 1 || target > kCorvelGates || !buffers.inputs[k])
            continue;
        const int byte = (target - 1) >> 3;
        gateSource[gateInputs] = buffers.inputs[k];
        gateMask[gateInputs] = (1 << ((target - 1) & 7)) << (16 - 8 * (byte % 3));
        gateRight[gateInputs] = byte >= 3;
        ++gateInputs;
    }
    const FrameWords held = PackFrame(FrameLayout::kCorvel, slice.bytes);
    FrameWords last = held;
    for (uint32_t start = 0; start < frames; start += kChunk) {
        const uint32_t count = frames - start < kChunk ? frames - start : kChunk;
        // Streams start sending only when bytes are appended, never while a slice renders: once
        // every line is idle the rest of the slice has no serial bit.
        bool serial = false;
        for (int s = 0; !serial && s < streams.StreamsInUse(); ++s)
            serial = streams.Phase(s) != 0;
        for (uint32_t i = 0; i < count; ++i) {
            m_ownLeft[i] = held.left;
            m_ownRight[i] = held.right;
        }
        // "Above 0" is false for NaN: a bad sample leaves its gate clear.
        for (int g = 0; g < gateInputs; ++g) {
            const float* x = gateSource[g] + start;
            const int32_t mask = gateMask[g];
            int32_t* word = gateRight[g] ? m_ownRight : m_ownLeft;
            for (uint32_t i = 0; i < count; ++i)
                word[i] |= x[i] > 0.0f ? mask : 0;
        }
        // The serial bits are OR-ed in after the other gates, sample by sample as the lines move.
        if (serial) {
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t bits[kFrameBytes] = {};
                streams.WriteSample(bits);
                m_ownLeft[i] |= bits[0] << 16 | bits[1] << 8 | bits[2];
                m_ownRight[i] |= bits[3] << 16 | bits[4] << 8 | bits[5];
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
