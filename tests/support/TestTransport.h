#pragma once
// A host transport for plug-ins driven block by block: tempo, musical position and play state,
// handed over as the block's process context, the position moving on by each played block.
#include "support/BlockRunner.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <vector>

namespace TLTest {

struct TestTransport {
    double tempo = 120.0;   // quarter notes per minute
    double position = 0.0;  // quarter notes
    bool playing = true;
    double sampleRate = 48000.0;
    Steinberg::Vst::ProcessContext context{};

    // One block through runner with this transport; the outputs of channel c are appended to
    // record[c] when given.
    void Run(BlockRunner& runner, Steinberg::int32 frames, std::vector<int> inputBuses = {2},
             std::vector<std::vector<float>>* record = nullptr, float input = 0.0f) {
        using Steinberg::Vst::ProcessContext;
        context = {};
        context.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid |
                        (playing ? static_cast<Steinberg::uint32>(ProcessContext::kPlaying) : 0u);
        context.tempo = tempo;
        context.projectTimeMusic = position;
        context.sampleRate = sampleRate;
        runner.processContext = &context;
        runner.Run(frames, inputBuses, {2}, input);
        if (playing)
            position += frames * tempo / (60.0 * sampleRate);
        if (record)
            for (size_t c = 0; c < record->size(); ++c)
                (*record)[c].insert((*record)[c].end(), runner.outBuffers[c].begin(),
                                    runner.outBuffers[c].begin() + frames);
    }
};

} // namespace TLTest
