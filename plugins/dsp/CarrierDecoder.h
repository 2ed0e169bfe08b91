#pragma once
// One channel of the CV Input: control voltages that reach the computer through an input that
// cannot pass DC, carried on a square carrier at half the sample rate (or the Orrin module's
// carrier of about 16 to 18 kHz). Three modes: send the carrier, demodulate it (full-wave, or
// synchronously with the alternating sign for bipolar voltages), or lock a phase-locked loop onto
// the Orrin carrier, demodulate synchronously and low-pass the result. Every mode but the generator
// ends in the output smoother. Audio thread.
#include "plugins/dsp/FiniteSample.h"
#include "plugins/dsp/IirEvaluator.h"
#include "plugins/dsp/OutputSmoother.h"
#include "plugins/dsp/PhaseLockedLoop.h"

#include <cmath>
#include <cstdint>

enum CarrierMode : int32_t {
    kCarrierDecoder = 0,
    kCarrierGenerator = 1,
    kOrrinDecoder = 2,
};

constexpr int kOrrinFilterOrder = 10;
using OrrinFilter = QndlTidelockGlobals::FilterCoefficients<kOrrinFilterOrder>;

class CarrierChannel {
public:
    // Block-rate settings; the smoother's coefficients are set on smoother directly.
    int32_t mode = kCarrierDecoder; // a CarrierMode; any other value decodes
    float generatorLevel = 0.0f;    // carrier amplitude in the generator
    float scale = 0.0f;             // output per decoded unit
    float orrinOffset = 0.0f;       // the Orrin decoder's output is (offset - filtered) x scale
    bool bipolar = false;
    OutputSmoother smoother; // its state is the generator's toggle (0 or 1) in the generator

    // The shared design and loop coefficients this channel runs on (neither owned).
    void Bind(const OrrinFilter* filter, const QndlTidelockGlobals::PhaseLockedLoop* loop) {
        m_filter.coefficients = filter;
        m_loop.loop = loop;
    }

    // Everything back to the start: settings, smoother, sign, loop and filter histories.
    void Reset() {
        const OrrinFilter* filter = m_filter.coefficients;
        const QndlTidelockGlobals::PhaseLockedLoop* loop = m_loop.loop;
        *this = CarrierChannel();
        Bind(filter, loop);
    }

    // A new mode clears the filter histories; the generator always starts its carrier from a
    // toggle of 0, whatever value another mode's smoother left.
    void SetMode(int32_t newMode) {
        if (newMode == mode)
            return;
        m_filter.Clear();
        if (newMode == kCarrierGenerator)
            smoother.state = 0.0f;
        mode = newMode;
    }

    // The loop starts again from its centre frequency (after its coefficients changed).
    void RestartLoop() { m_loop.Recentre(); }

    const QndlTidelockGlobals::PLLState& Loop() const { return m_loop; }

    // One slice, input channel to output channel.
    void Process(const float* in, float* out, uint32_t frames) {
        const int32_t flip = BeginSlice(frames);
        switch (mode) {
        case kCarrierGenerator: Generate(out, frames); return;
        case kOrrinDecoder:
            smoother.ProcessFrom([this, in](uint32_t i) { return OrrinSample(in[i]); }, out, frames);
            return;
        default: WithDecoderRaw(in, flip, [&](auto raw) { smoother.ProcessFrom(raw, out, frames); }); return;
        }
    }

    // Two channels' slices: when both decode (plainly or bipolar), their smoothers run side by
    // side (OutputSmoother::ProcessPair); outputs and states are those of a.Process, b.Process.
    static void ProcessPair(CarrierChannel& a, const float* inA, float* outA, CarrierChannel& b, const float* inB,
                            float* outB, uint32_t frames) {
        if (!a.Decodes() || !b.Decodes()) {
            a.Process(inA, outA, frames);
            b.Process(inB, outB, frames);
            return;
        }
        const int32_t flipA = a.BeginSlice(frames);
        const int32_t flipB = b.BeginSlice(frames);
        a.WithDecoderRaw(inA, flipA, [&](auto rawA) {
            b.WithDecoderRaw(inB, flipB, [&](auto rawB) {
                OutputSmoother::ProcessPair(a.smoother, rawA, outA, b.smoother, rawB, outB, frames);
            });
        });
    }

private:
    bool Decodes() const { return mode != kCarrierGenerator && mode != kOrrinDecoder; }

    // The sign parity of a slice of frames samples (0: its first sample positive); the next slice's
    // moves on after an odd one, in every mode.
    int32_t BeginSlice(uint32_t frames) {
        const int32_t flip = m_signFlip;
        if (frames % 2 != 0)
            m_signFlip ^= 1;
        return flip;
    }

    // Calls visit with the decoder's raw value of sample i of a slice that starts at in with sign
    // parity flip: |x| x scale, or in the bipolar decoder +-x x scale, positive when flip + i is even.
    template <class Visit>
    void WithDecoderRaw(const float* in, int32_t flip, Visit&& visit) const {
        if (!bipolar) {
            const float s = scale;
            visit([in, s](uint32_t i) { return std::fabs(BoundedSample(in[i])) * s; });
            return;
        }
        const float even = flip == 0 ? scale : -scale;
        visit([in, even](uint32_t i) {
            const float x = BoundedSample(in[i]);
            return (i % 2 == 0 ? x : -x) * even;
        });
    }

    // The toggle t (0 or 1) flips before every sample, which carries (2t - 1) x level: the values
    // of the even and odd samples of the slice alternate, whatever its length.
    void Generate(float* out, uint32_t frames) {
        const float t = smoother.state;
        const float even = (2.0f * (1.0f - t) - 1.0f) * generatorLevel;
        const float odd = (2.0f * t - 1.0f) * generatorLevel;
        uint32_t i = 0;
        for (; i + 1 < frames; i += 2) {
            out[i] = even;
            out[i + 1] = odd;
        }
        if (i < frames)
            out[i] = even;
        if (frames % 2 != 0)
            smoother.state = 1.0f - t;
    }

    // The loop and filter over one input sample. A non-finite one reads as 0 and starts both
    // again (loop from its centre frequency, filter histories cleared), so it is forgotten at once;
    // so does one that throws the loop out of its frequency range.
    float OrrinSample(float input) {
        double x = input;
        bool restart = !std::isfinite(input);
        if (restart) {
            m_loop.Restart();
            x = 0.0;
        }
        bool lost = false;
        const double reference = m_loop.Step(x, lost);
        if (restart || lost) {
            m_filter.Clear();
            x = 0.0;
        }
        const float v = m_filter.Eval(static_cast<float>(reference * x));
        return (orrinOffset - v) * scale;
    }

    int32_t m_signFlip = 0; // 0 or 1: the sign of the next slice's first sample in the bipolar decoder
    QndlTidelockGlobals::PLLState m_loop;
    QndlTidelockGlobals::IirEvaluator<kOrrinFilterOrder> m_filter;
};
