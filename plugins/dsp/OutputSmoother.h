#pragma once
// The smoothing stage at the end of most output channels: a "Smoothing" setting in milliseconds
// whose sign chooses a slew-rate limit (positive) or a one-pole lag (negative), with a dead zone
// around zero in which the output passes unchanged.
//
// Raw values are read as BoundedSample does (NaN and infinities as 0, magnitudes held at
// kSampleLimit), so outputs and state stay finite. A slice of 0 samples changes nothing.
#include "plugins/dsp/ConstantSlice.h"
#include "plugins/dsp/FiniteSample.h"
#include "plugins/dsp/OutputSmootherStages.h"

#include <cstdint>

class OutputSmoother {
public:
    // Block-rate coefficients from the setting (ms, -500..500) at the sample rate (Hz).
    void Update(float ms, float sampleRate);
    // The per-sample stage over one slice, in place. A leading run of raw values with the same
    // bits takes the path of ProcessHeldRun.
    void Process(float* buffer, uint32_t frames);
    // The stage over a slice whose every raw value is raw, written to out: the recurrence runs only
    // until the state stops changing (bit for bit), the rest of the slice is that value. Outputs
    // and state are exactly those of the per-sample stage.
    void ProcessConstant(float raw, float* out, uint32_t frames);
    // The stage over the start of a slice whose raw values follow its input samples (equal input
    // bits give equal raw values), raw being the raw value of in[0]: through the leading samples
    // that carry in[0]'s bits, per sample until the state stops changing and then as a fill.
    // Answers how many samples it wrote (at least one when frames > 0); the rest of the slice is
    // left to the caller. in and out may be the same buffer.
    uint32_t ProcessHeldRun(const float* in, float raw, float* out, uint32_t frames);
    // The stage over the raw values rawAt(0) .. rawAt(frames - 1), made as they are needed and
    // written to out in the same pass. rawAt(i) runs before out[i] is written, so the raw values
    // may come from out itself.
    template <class RawAt>
    void ProcessFrom(RawAt rawAt, float* out, uint32_t frames);
    // Two channels' stages in one loop, so that their recurrences, each bound by the latency of
    // its own chain of operations, run side by side. Outputs and states are those of a.ProcessFrom
    // then b.ProcessFrom, as long as neither channel reads what the other writes.
    template <class RawA, class RawB>
    static void ProcessPair(OutputSmoother& a, RawA rawA, float* outA, OutputSmoother& b, RawB rawB, float* outB,
                            uint32_t frames);
    // Back to the start state (0), as when the plug-in starts.
    void Reset() { state = 0.0f; }

    // Calls visit with the per-sample map of the current mode (OutputSmoothing::Slew, Lag or Pass).
    template <class Visit>
    void WithStage(Visit&& visit) const {
        if (slewStep > 0.0f)
            visit(OutputSmoothing::Slew{slewStep});
        else if (lagCoefficient > 0.0f)
            visit(OutputSmoothing::Lag{lagCoefficient});
        else
            visit(OutputSmoothing::Pass{});
    }

    float slewStep = 0.0f;       // slew limit per sample; 0 when slew mode is off
    float lagCoefficient = 0.0f; // one-pole coefficient; 0 when lag mode is off
    float state = 0.0f;          // last value written; persists across blocks
};

template <class RawAt>
void OutputSmoother::ProcessFrom(RawAt rawAt, float* out, uint32_t frames) {
    if (frames == 0)
        return;
    WithStage([&](auto stage) {
        float s = BoundedSample(state);
        for (uint32_t i = 0; i < frames; ++i) {
            s = stage(s, BoundedSample(rawAt(i)));
            out[i] = s;
        }
        state = s;
    });
}

template <class RawA, class RawB>
void OutputSmoother::ProcessPair(OutputSmoother& a, RawA rawA, float* outA, OutputSmoother& b, RawB rawB, float* outB,
                                 uint32_t frames) {
    if (frames == 0)
        return;
    a.WithStage([&](auto stageA) {
        b.WithStage([&](auto stageB) {
            float sa = BoundedSample(a.state);
            float sb = BoundedSample(b.state);
            for (uint32_t i = 0; i < frames; ++i) {
                sa = stageA(sa, BoundedSample(rawA(i)));
                sb = stageB(sb, BoundedSample(rawB(i)));
                outA[i] = sa;
                outB[i] = sb;
            }
            a.state = sa;
            b.state = sb;
        });
    });
}

// The settled paths are inline: they run once per channel and slice, where at small blocks the
// cost of a call shows beside that of the fill itself.
//
// With the same raw value x on every sample the stage is one map s -> f(s, x) applied again and
// again, so once f(s, x) has the bits of s every later sample is s as well.
inline void OutputSmoother::ProcessConstant(float raw, float* out, uint32_t frames) {
    if (frames == 0)
        return;
    const float x = BoundedSample(raw);
    WithStage([&](auto stage) {
        float s = BoundedSample(state);
        uint32_t i = 0;
        for (; i < frames; ++i) {
            const float next = stage(s, x);
            if (SameBits(next, s))
                break;
            out[i] = next;
            s = next;
        }
        for (; i < frames; ++i)
            out[i] = s;
        state = s;
    });
}

inline uint32_t OutputSmoother::ProcessHeldRun(const float* in, float raw, float* out, uint32_t frames) {
    if (frames == 0)
        return 0;
    // Taken before anything is written, as out may be in.
    const uint32_t bits = FloatBits(in[0]);
    const float x = BoundedSample(raw);
    uint32_t i = 0;
    WithStage([&](auto stage) {
        float s = BoundedSample(state);
        while (i < frames && FloatBits(in[i]) == bits) {
            const float next = stage(s, x);
            if (SameBits(next, s)) {
                i += FillWhileBits(in + i, bits, s, out + i, frames - i);
                break;
            }
            out[i++] = next;
            s = next;
        }
        state = s;
    });
    return i;
}

// The display rule: settings within +-0.5 ms read "Off".
inline bool SmoothingShowsOff(float ms) { return ms >= -0.5f && ms <= 0.5f; }
