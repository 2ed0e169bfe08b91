#pragma once
// The AC carrier: a control voltage carried as the amplitude of a square wave at half the sample
// rate, which an output that cannot pass DC still passes. One channel's encoder: its block-rate
// mapping of the input onto the amplitude range and the carrier's sign, which alternates on every
// sample whatever the block boundaries. Audio thread.
#include "plugins/dsp/FiniteSample.h"

#include <cstdint>

struct ACCarrierEncoder {
    bool enabled = false;
    float gain = 0.0f;    // K: input to amplitude
    float offset = 0.0f;  // O
    float minimum = 0.0f; // amplitude range (normalized output level)
    float maximum = 0.0f;
    float sign = 0.0f; // s, 0 or 1: the last sample's sign (1 positive); 0 at the start

    // Unipolar maps an input of 0..1 onto min..max, bipolar one of -1..1.
    void Set(bool isEnabled, bool unipolar, float min, float max) {
        enabled = isEnabled;
        minimum = min;
        maximum = max;
        gain = unipolar ? max - min : (max - min) * 0.5f;
        offset = unipolar ? min : (max + min) * 0.5f;
    }

    // The carrier's amplitude for one input sample: clipped to max, then to min. Bad input samples
    // read as 0 (BoundedSample), so the amplitude always lies in the range.
    float Amplitude(float x) const {
        const float y = BoundedSample(x) * gain + offset;
        const float upper = y < maximum ? y : maximum;
        return upper > minimum ? upper : minimum;
    }

    // One slice. Disabled, the input goes through unchanged (non-finite samples as 0) and the
    // sign holds.
    void Process(const float* in, float* out, uint32_t frames) {
        if (!enabled) {
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = FiniteOrZero(in[i]);
            return;
        }
        // Sample i takes the sign of s after i + 1 toggles: +1 on the even ones when s was 0.
        const float first = sign == 0.0f ? 1.0f : -1.0f;
        uint32_t i = 0;
        for (; i + 1 < frames; i += 2) {
            out[i] = first * Amplitude(in[i]);
            out[i + 1] = -first * Amplitude(in[i + 1]);
        }
        if (i < frames)
            out[i] = first * Amplitude(in[i]);
        if (frames % 2 != 0)
            sign = 1.0f - sign;
    }
};
