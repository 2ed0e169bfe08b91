/*
 * Builds the Halvard output in two stages. HalvardSliceBytes merges output values, pitch channels
 * and gate groups into five bytes that hold for a whole slice. RenderHalvardSlice starts each
 * sample from the five bytes in its settings, lets audio inputs, gates and serial MIDI bits change
 * them, packs them into a left and a right word, ORs in the thru pair and converts the words to
 * floats. It works in chunks held in local arrays; what must last between slices lives in the
 * caller's streams and test pattern.
 */
#include "plugins/expander/HalvardFrameRenderer.h"

#include "plugins/expander/ExpanderWord.h"

namespace QndlTidelockExpander {

// Sums in 32 bits and limits only at the end, so several sources can add to one byte without
// wrapping. Example: an output value of 40 on byte 1 and note 60 with rangeMin 48 give 40 + 12 * 4
// = 88; an open gate on the same byte makes 343, which leaves as 255.
void HalvardSliceBytes(const int outputs[kHalvardBytes], const HalvardPitchChannel channels[2],
                       const uint8_t groupBits[kHalvardBytes], uint8_t bytes[kHalvardBytes]) {
    int32_t b[kFrameBytes] = {};
    for (int n = 0; n < kHalvardBytes; ++n)
        b[n] = outputs[n] < 0 ? 0 : outputs[n] > 255 ? 255 : outputs[n];
    uint8_t gates[kFrameBytes] = {};
    for (int c = 0; c < 2; ++c) {
        const HalvardPitchChannel& ch = channels[c];
        if (!ch.on)
            continue;
        const float semitones = ch.note - static_cast<float>(ch.rangeMin);
        // The range test comes before the cast because NaN or a value too large for int32 has no
        // defined conversion; such a note counts as 0 semitones. The cast drops the fraction
        // toward zero.
        const int32_t whole = semitones > -1.0e6f && semitones < 1.0e6f ? static_cast<int32_t>(semitones) : 0;
        // The mask also wraps notes below rangeMin: -1 & 63 is 63, so one semitone under the range
        // adds 252.
        b[c] += (whole & 63) * 4;
        const int g = ch.gateOutput;
        if (g > 0 && ch.gate) {
            if (g <= kHalvardBytes)
                b[g - 1] += 255;
            else if (g - 6 < kHalvardGates)
                SetGate(gates, g - 6);
        }
        const int w = ch.velocityOutput;
        if (w > 0 && w <= kHalvardBytes) {
            // A NaN velocity fails the first comparison and becomes 0.
            const float v = ch.velocity > 0.0f ? (ch.velocity < 1.0f ? ch.velocity : 1.0f) : 0.0f;
            b[w - 1] += static_cast<int32_t>(v * 255.0f);
        }
    }
    for (int n = 0; n < kHalvardBytes; ++n) {
        // The limit can follow the OR: setting bits never brings a sum above 255 back under it,
        // and a sum within 255 stays there because the other operands are bytes.
        const int32_t value = (b[n] | gates[n] | groupBits[n]);
        bytes[n] = static_cast<uint8_t>(value > 255 ? 255 : value);
    }
}

namespace {

void RenderTest(const HalvardSliceSettings& settings, const HalvardBuffers& buffers, uint32_t frames,
                ExpanderTestPattern& testPattern) {
    for (uint32_t i = 0; i < frames; ++i) {
        const FrameWords words = testPattern.Next(settings.testSignal, FrameLayout::kHalvard);
        buffers.outLeft[i] = WordToSample(words.left, settings.scale);
        buffers.outRight[i] = WordToSample(words.right, settings.scale);
    }
}

} // namespace

namespace {

constexpr uint32_t kChunk = 64; // samples whose words are formed before they are converted

// Bytes 1 to 4 fill the upper 16 bits of the two words, and byte 5 is split between them: 0xA5
// puts 0xA0 in the low byte of the left word and 0x50 in that of the right. The low four bits of
// both words stay 0.
inline FrameWords PackHalvard(const uint8_t b[kFrameBytes]) {
    return {b[0] << 16 | b[1] << 8 | (b[4] & 0xF0), b[2] << 16 | b[3] << 8 | (b[4] & 0x0F) << 4};
}

// WordToSample over a run, written without branches so the run converts side by side.
void WordsToSamples(const int32_t* words, float* out, uint32_t count, float scale) {
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t w = words[i] & kWordMask;
        const bool negative = (w & kWordSignBit) != 0;
        // Two's complement negation within the word: a word of all ones has magnitude 1 and
        // becomes -1 / scale.
        const int32_t magnitude = negative ? (-w) & kWordMask : w;
        out[i] = static_cast<float>(magnitude) / (negative ? -scale : scale);
    }
}

} // namespace

void RenderHalvardSlice(const HalvardSliceSettings& settings, const HalvardBuffers& buffers, uint32_t frames,
                        MidiOutStreams& streams, ExpanderTestPattern& testPattern, uint8_t* editorBytes) {
    if (frames == 0)
        return;
    // The test pattern replaces the whole slice, so the streams do not move and editorBytes keeps
    // its old content.
    if (settings.testSignal != 0) {
        RenderTest(settings, buffers, frames, testPattern);
        return;
    }
    const float scale = settings.scale;
    const bool thru = settings.thruPair >= 0 && settings.thruPair < kHalvardInputChannels / 2;
    const float* thruLeft = thru ? buffers.in[2 * settings.thruPair] : nullptr;
    const float* thruRight = thru ? buffers.in[2 * settings.thruPair + 1] : nullptr;
    const float* byteIn[kHalvardBytes] = {};
    bool anyInput = false;
    for (int n = 0; n < kHalvardBytes; ++n) {
        const int k = settings.byteInput[n];
        // A null pointer marks a byte without an audio input, whether it is switched off or its
        // buffer is absent; such a byte keeps its held value.
        byteIn[n] = k >= 0 && k < kHalvardInputChannels ? buffers.in[k] : nullptr;
        anyInput = anyInput || byteIn[n];
    }
    int gateTarget[kHalvardInputChannels];
    bool anyGate = false;
    for (int k = 0; k < kHalvardInputChannels; ++k) {
        const int g = settings.inputGate[k];
        gateTarget[k] = g > 0 && g <= kHalvardGates && buffers.in[k] ? g - 1 : -1;
        anyGate = anyGate || gateTarget[k] >= 0;
    }
    const uint8_t held[kFrameBytes] = {settings.bytes[0], settings.bytes[1], settings.bytes[2],
                                       settings.bytes[3], settings.bytes[4], 0};
    const FrameWords heldWords = PackHalvard(held);
    // Bytes reach the queues only between slices: once every line is idle it stays idle.
    bool serial = !streams.Idle();
    int32_t left[kChunk];
    int32_t right[kChunk];
    FrameWords words = heldWords;
    for (uint32_t start = 0; start < frames; start += kChunk) {
        const uint32_t count = frames - start < kChunk ? frames - start : kChunk;
        // With nothing that varies per sample, the chunk is filled with one constant word pair. If
        // the serial lines fall idle in mid-chunk, the loop below finishes that chunk and the next
        // one comes here.
        if (!serial && !anyInput && !anyGate) {
            for (uint32_t i = 0; i < count; ++i) {
                left[i] = heldWords.left;
                right[i] = heldWords.right;
            }
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t bytes[kFrameBytes] = {held[0], held[1], held[2], held[3], held[4], 0};
                // This order matters: an input replaces its whole byte, with the held value as
                // base, so gates and serial bits written earlier would be lost. For example, 0.5
                // unipolar on a held 10 gives 128 + 10 = 138.
                if (anyInput) {
                    for (int n = 0; n < kHalvardBytes; ++n)
                        if (byteIn[n])
                            bytes[n] =
                                static_cast<uint8_t>(InputByte(byteIn[n][start + i], settings.bipolar[n], held[n]));
                }
                if (anyGate) {
                    for (int k = 0; k < kHalvardInputChannels; ++k)
                        if (gateTarget[k] >= 0 && buffers.in[k][start + i] > 0.0f)
                            SetGate(bytes, gateTarget[k]);
                }
                // WriteSample moves the lines on by a sample, so it must run exactly once per
                // sample while any line is busy.
                if (serial) {
                    streams.WriteSample(bytes);
                    serial = !streams.Idle();
                }
                const FrameWords w = PackHalvard(bytes);
                left[i] = w.left;
                right[i] = w.right;
            }
        }
        if (thru) {
            for (uint32_t i = 0; i < count; ++i) {
                left[i] |= ThruWord(thruLeft[start + i], scale);
                right[i] |= ThruWord(thruRight[start + i], scale);
            }
        }
        // Every input sample of the chunk has been read by now, so an output buffer that is also
        // an input buffer does not disturb the words.
        WordsToSamples(left, buffers.outLeft + start, count, scale);
        WordsToSamples(right, buffers.outRight + start, count, scale);
        // Kept after the thru OR, so the editor sees the thru bits as well.
        words = {left[count - 1], right[count - 1]};
    }
    if (editorBytes)
        EditorBytes(FrameLayout::kHalvard, words, editorBytes);
}

} // namespace QndlTidelockExpander
