#pragma once
// Blocks of chosen per-channel inputs through a BlockRunner: for plug-ins whose channels carry
// different signals (carriers, interleaved pairs, transfer functions).
#include "support/BlockRunner.h"

#include <vector>

namespace TLTest {

using Channels = std::vector<std::vector<float>>;

// One block of inputs[c] on input channel c (all of one length; missing channels carry 0),
// answering the output channels. The runner must be driven only through this function, which
// keeps its constant fill (0) out of the way.
inline Channels RunChannels(BlockRunner& runner, const Channels& inputs, std::vector<int> inputBuses,
                            std::vector<int> outputBuses) {
    const size_t frames = inputs.empty() ? 0 : inputs[0].size();
    runner.inBuffers.assign(8, std::vector<float>(frames > 0 ? frames : 1, 0.0f));
    for (size_t c = 0; c < inputs.size(); ++c)
        for (size_t i = 0; i < frames; ++i)
            runner.inBuffers[c][i] = inputs[c][i];
    runner.Run(static_cast<Steinberg::int32>(frames), inputBuses, outputBuses, 0.0f);
    size_t outputs = 0;
    for (int n : outputBuses)
        outputs += static_cast<size_t>(n);
    Channels out(outputs);
    for (size_t c = 0; c < outputs; ++c)
        out[c].assign(runner.outBuffers[c].begin(), runner.outBuffers[c].begin() + static_cast<long>(frames));
    return out;
}

} // namespace TLTest
