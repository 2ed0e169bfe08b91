/*
 * Turns a sample position and a constant tempo into the musical times of a process context, and
 * moves the position on between blocks.
 */
#include "host/Transport.h"

#include <cmath>

namespace TLHost {

using Steinberg::Vst::ProcessContext;

// 48000 samples at 48000 Hz and 120 BPM are 1 s, or 2 quarter notes.
double Transport::quarterNotesAt(int64_t samples, double sampleRate) const {
    return static_cast<double>(samples) / sampleRate * tempo / 60.0;
}

void Transport::fill(ProcessContext& context, double sampleRate) const {
    // Clears every field first, so nothing from the previous block remains.
    context = ProcessContext();
    context.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                    ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid;
    if (playing)
        context.state |= ProcessContext::kPlaying;
    context.sampleRate = sampleRate;
    context.projectTimeSamples = positionSamples;
    context.projectTimeMusic = quarterNotesAt(positionSamples, sampleRate);
    // Counted in quarter notes: 6/8 gives 3, so position 7.5 lies in the bar starting at 6.
    const double barLength = timeSigDenominator > 0 ? 4.0 * timeSigNumerator / timeSigDenominator : 4.0;
    context.barPositionMusic = barLength > 0 ? std::floor(context.projectTimeMusic / barLength) * barLength : 0.0;
    context.tempo = tempo;
    context.timeSigNumerator = timeSigNumerator;
    context.timeSigDenominator = timeSigDenominator;
}

void Transport::advance(int32_t numSamples) {
    if (playing)
        positionSamples += numSamples;
}

} // namespace TLHost
