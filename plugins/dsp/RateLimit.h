#pragma once
// Whole sample counts and MIDI data values made from single-precision settings and signals, with
// every value held in range before it becomes an integer (NaN reads as 0).
#include <cstdint>

// The integer part of samples, held within 0 .. 2^30.
inline int32_t WholeSamples(float samples) {
    if (!(samples > 0.0f))
        return 0;
    return samples >= 1073741824.0f ? 1073741824 : static_cast<int32_t>(samples);
}

// Samples of one period at rateHz (the integer part of sampleRate / rateHz, single precision);
// the hold-off between two messages of a rate-limited output.
inline int32_t SamplesPerPeriod(double sampleRate, float rateHz) {
    if (!(rateHz > 0.0f))
        return 0;
    return WholeSamples(static_cast<float>(sampleRate) / rateHz);
}

// The integer part of v held within 0..127 (values below 1 give 0): a MIDI data byte.
inline int32_t MidiDataValue(float v) {
    if (!(v >= 1.0f))
        return 0;
    return v >= 127.0f ? 127 : static_cast<int32_t>(v);
}
