#pragma once
// A steady transport: constant tempo and time signature, a play state and a position in
// samples; it fills a ProcessContext for each block and moves on by the block's length while
// playing.
#include <cstdint>

#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace TLHost {

struct Transport {
    double tempo = 120.0; // beats (quarter notes) per minute
    bool playing = true;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
    int64_t positionSamples = 0; // project position of the next block's first sample

    // Musical position in quarter notes of a sample position at this tempo.
    double quarterNotesAt(int64_t samples, double sampleRate) const;
    // Sample rate, project time in samples and quarter notes, bar start, tempo, time signature,
    // the playing flag, and the valid flags of those fields.
    void fill(Steinberg::Vst::ProcessContext& context, double sampleRate) const;
    // Moves the position on by numSamples while playing; a stopped transport stays in place.
    void advance(int32_t numSamples);
};

} // namespace TLHost
