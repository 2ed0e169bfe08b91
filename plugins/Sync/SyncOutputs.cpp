/*
 * Turns a stretch of constant clock and run states into stereo samples. Render settles the muting
 * and the tone's step per sample, then hands over to one path that adds levels or a tone to the
 * input, or to another that packs expander frames. Both work in chunks of kChunk and take in a
 * chunk's input before writing its output, because the buffers may be shared. The tone's phase is
 * the signal state carried from call to call, and it moves on only while a tone is written. The
 * bytes kept for display change only in the frame path.
 */
#include "plugins/Sync/SyncOutputs.h"

#include "plugins/dsp/FastSine.h"
#include "plugins/dsp/FiniteSample.h"
#include "plugins/expander/FrameBlockWriter.h"

#include <cstring>

using namespace QndlTidelockExpander;

namespace QndlTidelockSync {

namespace {

// The frame byte (0-based) of an "Output n" target in a layout, or -1: "Output 6" is the Corvel
// frame's sixth byte and nothing in the Halvard layout, which has five.
int ByteOf(int target, FrameLayout layout) {
    // Targets 1 to 5 mean the same byte in both layouts, so "Output 1" is byte 0.
    if (target >= 1 && target <= 5)
        return target - 1;
    if (target == 6 && layout == FrameLayout::kCorvel)
        return 5;
    // "Off" and the gate targets end here, as does "Output 6" in the Halvard layout; callers take
    // -1 as nothing to write.
    return -1;
}

// The gate of a "Gates b/g" target in a layout, or -1.
int GateOf(int target, FrameLayout layout) {
    // Target 7 is gate 0 and target 54 is gate 47. A gate beyond the layout's count gives -1, so a
    // target chosen for the larger layout is ignored in the smaller one.
    const int gate = target - kFirstGateTarget;
    return gate >= 0 && gate < GateCount(layout) ? gate : -1;
}

} // namespace

// Negative levels give 0, so -1 and 0 read the same, while 0.5 gives 0.5 x 255 + 0.5 = 128. Both
// limits are tested before the cast because converting an out-of-range float to an integer is
// undefined; the negated comparison also catches NaN.
uint8_t ByteLevel(float v) {
    const float x = v * 255.0f + 0.5f;
    if (!(x >= 1.0f))
        return 0; // below 1, or NaN
    if (x >= 255.0f)
        return 255;
    return static_cast<uint8_t>(x);
}

// Returns the sample at the old phase and only then steps. One subtraction is enough to wrap
// because the step is a small part of a cycle: 2400 / 48000 = 0.05 at the high frequency.
float SyncOutputs::NextTone(float& phase, float increment) {
    const float y = QndlTidelockGlobals::FastSine(phase);
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
    return y;
}

void SyncOutputs::Render(const SyncOutputSettings& s, bool clockHigh, bool runLevel, float sampleRate,
                         const float* inLeft, const float* inRight, float* outLeft, float* outRight, uint32_t frames) {
    if (frames == 0)
        return;
    // Muting holds the clock in its low state, so a tone carries on at the low frequency instead
    // of stopping. The run signal is untouched.
    const bool high = clockHigh && !s.muteClocks;
    // A sample rate of 0 gives a step of 0: the phase stands still and nothing is divided by zero.
    const float increment = sampleRate > 0.0f ? (high ? kFskHighHz : kFskLowHz) / sampleRate : 0.0f;
    if (s.mode == kModeDC)
        RenderDC(s, high, runLevel, increment, inLeft, inRight, outLeft, outRight, frames);
    else
        RenderFrame(s, high, runLevel, increment, inLeft, inRight, outLeft, outRight, frames);
}

void SyncOutputs::RenderDC(const SyncOutputSettings& s, bool high, bool runLevel, float increment, const float* inLeft,
                           const float* inRight, float* outLeft, float* outRight, uint32_t frames) {
    // Levels are summed per channel, so a clock and a run signal sent to the same side add up.
    // With the clock type "Off" both stay 0 and the bounded input passes through.
    float offset[2] = {0.0f, 0.0f};
    int toneChannel = -1;
    if (s.clockOn) {
        // "Output 1" is the left channel, every other output the right one; gates give nothing here.
        if (s.clockTarget >= 1 && s.clockTarget <= 6) {
            const int c = s.clockTarget == 1 ? 0 : 1;
            if (s.fsk)
                toneChannel = c;
            else
                offset[c] += high ? s.clockHigh : s.clockLow;
        }
        if (s.runTarget >= 1 && s.runTarget <= 6)
            offset[s.runTarget == 1 ? 0 : 1] += runLevel ? s.runHigh : s.runLow;
    }
    const float offsetLeft = offset[0];
    const float offsetRight = offset[1];
    alignas(16) float boundedLeft[kChunk];
    alignas(16) float boundedRight[kChunk];
    for (uint32_t start = 0; start < frames; start += kChunk) {
        // The last chunk may be short: 150 frames go out as 64, 64 and 22.
        const uint32_t count = frames - start < kChunk ? frames - start : kChunk;
        // Both inputs of the chunk are read before any output is written: they may share buffers.
        BoundedSamples(inLeft + start, boundedLeft, count);
        BoundedSamples(inRight + start, boundedRight, count);
        float* left = outLeft + start;
        float* right = outRight + start;
        for (uint32_t i = 0; i < count; ++i)
            left[i] = boundedLeft[i] + offsetLeft;
        for (uint32_t i = 0; i < count; ++i)
            right[i] = boundedRight[i] + offsetRight;
        if (toneChannel < 0)
            continue;
        float* out = toneChannel == 0 ? left : right;
        const float* in = toneChannel == 0 ? boundedLeft : boundedRight;
        // The phase in a local: the outputs written might otherwise be it, for the compiler.
        float phase = m_phase;
        for (uint32_t i = 0; i < count; ++i) {
            const float y = NextTone(phase, increment);
            // Maps the sine onto the clock's two levels: y = 1 gives clockHigh and y = -1 gives
            // clockLow. With levels 0 and 1 this is (y + 1) / 2.
            out[i] = (y * (s.clockHigh - s.clockLow) + s.clockLow + s.clockHigh) * 0.5f + in[i];
        }
        m_phase = phase;
    }
}

void SyncOutputs::RenderFrame(const SyncOutputSettings& s, bool high, bool runLevel, float increment,
                              const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                              uint32_t frames) {
    const FrameLayout layout = s.mode == kModeCorvel ? FrameLayout::kCorvel : FrameLayout::kHalvard;
    uint8_t bytes[kFrameBytes] = {};
    int toneByte = -1;
    int toneGate = -1;
    if (s.clockOn) {
        const int clockByte = ByteOf(s.clockTarget, layout);
        const int clockGate = GateOf(s.clockTarget, layout);
        // A tone changes with each sample, so here only its place is noted and the constant bytes
        // are left without the clock.
        if (s.fsk) {
            toneByte = clockByte;
            toneGate = clockGate;
        } else if (clockByte >= 0) {
            bytes[clockByte] = ByteLevel(high ? s.clockHigh : s.clockLow);
        } else if (clockGate >= 0 && high != (s.clockLow > s.clockHigh)) {
            // A low level above the high one inverts the gate: with low 1 and high 0 it is set
            // while the clock is low. The run gate below follows the same rule.
            SetGate(bytes, clockGate);
        }
        // The run signal comes after the clock: it wins a byte both name.
        const int runByte = ByteOf(s.runTarget, layout);
        const int runGate = GateOf(s.runTarget, layout);
        if (runByte >= 0)
            bytes[runByte] = ByteLevel(runLevel ? s.runHigh : s.runLow);
        else if (runGate >= 0 && runLevel != (s.runLow > s.runHigh))
            SetGate(bytes, runGate);
    }
    const bool tone = toneByte >= 0 || toneGate >= 0;
    const float a = (s.clockHigh - s.clockLow) * 0.5f;
    const float c = (s.clockLow + s.clockHigh) * 0.5f;
    // Without a tone this one packed frame serves the whole call.
    const FrameWords held = PackFrame(layout, bytes);
    FrameWords last = held;
    for (uint32_t start = 0; start < frames; start += kChunk) {
        const uint32_t count = frames - start < kChunk ? frames - start : kChunk;
        if (tone) {
            float phase = m_phase;
            for (uint32_t i = 0; i < count; ++i) {
                // Read before NextTone moves the phase, so that gate and sine describe the same
                // sample. The gate is thus a square wave, set for the first half of each cycle.
                const bool firstHalf = phase < 0.5f;
                const float y = NextTone(phase, increment);
                uint8_t sample[kFrameBytes];
                // Each frame starts from the constant bytes, so nothing of the previous sample's
                // tone lingers. The tone then replaces its byte, even one the run signal has set.
                std::memcpy(sample, bytes, sizeof sample);
                if (toneGate >= 0 && firstHalf)
                    SetGate(sample, toneGate);
                if (toneByte >= 0) {
                    // Unlike ByteLevel, this spreads -1..1 over the whole byte: -1 gives 0.5,
                    // stored as 0; 0 gives 127; 1 gives 254.5, stored as 254.
                    const float level = (y * a + c) * 127.0f + 127.5f;
                    sample[toneByte] = level >= 255.0f ? 255 : level >= 0.0f ? static_cast<uint8_t>(level) : 0;
                }
                const FrameWords words = PackFrame(layout, sample);
                m_ownLeft[i] = words.left;
                m_ownRight[i] = words.right;
            }
            m_phase = phase;
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                m_ownLeft[i] = held.left;
                m_ownRight[i] = held.right;
            }
        }
        // Every input sample of the chunk is read before its first output is written: a host may
        // hand the same buffer as an input and an output.
        const float* thruLeft = inLeft + start;
        const float* thruRight = inRight + start;
        const uint32_t end = count - 1;
        // Worked out before the copies to the outputs, which may overwrite this input. Each chunk
        // replaces the value, so the call's final frame is what remains.
        last.left = m_ownLeft[end] | ThruWord(thruLeft[end], s.scale);
        last.right = m_ownRight[end] | ThruWord(thruRight[end], s.scale);
        WriteFrames(m_ownLeft, m_ownRight, thruLeft, thruRight, 1.0f, s.scale, m_frameLeft, m_frameRight, count);
        std::memcpy(outLeft + start, m_frameLeft, count * sizeof(float));
        std::memcpy(outRight + start, m_frameRight, count * sizeof(float));
    }
    EditorBytes(layout, last, m_lastBytes);
    if (layout == FrameLayout::kHalvard)
        m_lastBytes[5] = 0;
}

} // namespace QndlTidelockSync
