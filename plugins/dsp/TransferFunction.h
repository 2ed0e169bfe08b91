#pragma once
// One channel of the Function plug-in: the input through a transfer function (linear, base-2
// logarithm, base-2 exponential or absolute value) with a scale and offset before it and after
// it. Made at block rate from the channel's parameters. Audio thread.
#include "plugins/dsp/FiniteSample.h"

#include <cmath>
#include <cstdint>

enum TransferShape : int32_t {
    kTransferLinear = 0,
    kTransferLogarithm = 1,
    kTransferExponential = 2,
    kTransferAbsolute = 3,
};

struct TransferFunction {
    bool enabled = false;
    int32_t shape = kTransferLinear; // a TransferShape; any other value is linear
    float inputScale = 0.0f;
    float inputOffset = 0.0f;
    float outputScale = 0.0f;
    float outputOffset = 0.0f;

    // Largest exponent of the exponential: 2^99 (about 6e29) stays below kSampleLimit, so that
    // with the output scale and offset the output is finite for every input.
    static constexpr float kLargestExponent = 99.0f;

    // e, the input after its scale and offset; bad input samples read as BoundedSample does.
    float Scaled(float x) const { return BoundedSample(x) * inputScale + inputOffset; }

    // The output for input x (bounded).
    float operator()(float x) const {
        float y = 0.0f;
        WithShape([&](auto map) { y = map(BoundedSample(x)); });
        return y;
    }

    // Calls visit with the per-sample map of the current shape, from a bounded input sample to
    // the output.
    template <class Visit>
    void WithShape(Visit&& visit) const {
        const float is = inputScale, io = inputOffset, os = outputScale, oo = outputOffset;
        switch (shape) {
        case kTransferLogarithm:
            visit([=](float b) {
                const float e = b * is + io;
                return (e > 1e-10f ? std::log2(e) + 1.0f : 0.0f) * os + oo;
            });
            return;
        case kTransferExponential:
            // 2^(e - 1), the offset's part formed first.
            visit([=](float b) {
                const float exponent = (io - 1.0f) + b * is;
                return std::exp2(exponent < kLargestExponent ? exponent : kLargestExponent) * os + oo;
            });
            return;
        case kTransferAbsolute: visit([=](float b) { return std::fabs(b * is + io) * os + oo; }); return;
        default: visit([=](float b) { return (b * is + io) * os + oo; }); return;
        }
    }

    // One slice; answers the markers for the display: the first sample's e and output (disabled:
    // the first input sample, bounded, for both). Disabled, the input goes through unchanged
    // (non-finite samples as 0).
    void Process(const float* in, float* out, uint32_t frames, float& inputMarker, float& outputMarker) const {
        if (frames == 0)
            return;
        if (!enabled) {
            inputMarker = outputMarker = BoundedSample(in[0]);
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = FiniteOrZero(in[i]);
            return;
        }
        inputMarker = Scaled(in[0]);
        outputMarker = (*this)(in[0]);
        WithShape([&](auto map) {
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = map(BoundedSample(in[i]));
        });
    }
};
