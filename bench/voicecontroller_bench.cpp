// Cost of the Voice Controller's process call at 48 kHz through the test host, per 64- and
// 512-sample block, for a held note with all three envelopes on outputs and glide active, in plain mode and
// in each hardware mode, beside a baseline that only writes the same output buffers.
#include "host/ScopedInstance.h"
#include "bench/support/ProcessVsBaseline.h"

#include <benchmark/benchmark.h>

namespace {


// "Hardware Mode" index (0 None .. 3 Fenrow) as its normalized value.
double HardwareModeNormalized(int64_t mode) { return static_cast<double>(mode) / 3.0; }

void MeasureHeldNote(benchmark::State& state, int64_t hardwareMode, int32_t frames) {
    TLHost::ScopedInstance vc(TL_BUNDLE_PATH, "TL Voice Controller");
    vc->setParamNormalized(121, 0.25);  // "Portamento Mode" "Auto"
    vc->setParamNormalized(122, 0.1);   // "Portamento Time" 1 s: still gliding after every block
    vc->setParamNormalized(10, 0.3);    // "Pitch LFO Depth" 30 cents
    vc->setParamNormalized(128, HardwareModeNormalized(hardwareMode));
    for (int env = 0; env < 3; ++env) {
        // Long attacks so every envelope moves per sample for the whole run.
        for (int segment = 0; segment < 3; ++segment)
            vc->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(12 + 14 * env + segment), 0.8);
        vc->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(125 + env), 1.0);  // "Env n Multiplier" 100
    }
    vc->inputEvents().addNoteOn(0, 0, 48, 1.0f);
    vc->process(TLBench::kMaxBlock);
    vc->inputEvents().addNoteOn(0, 0, 72, 1.0f);
    vc->process(TLBench::kMaxBlock);
    TLBench::MeasureProcessAgainstBaseline(state, *vc, frames);
}

void BM_VoiceControllerProcess(benchmark::State& state) {
    MeasureHeldNote(state, 0, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_VoiceControllerProcess)->Apply(TLBench::BlockSizes);

// Hardware modes 1 Halvard, 2 Dunnet, 3 Fenrow: the same voice, its outputs encoded as frames.
void BM_VoiceControllerExpanderProcess(benchmark::State& state) {
    MeasureHeldNote(state, state.range(0), static_cast<int32_t>(state.range(1)));
}
BENCHMARK(BM_VoiceControllerExpanderProcess)->ArgsProduct({{1, 2, 3}, {64, 512}});

} // namespace

BENCHMARK_MAIN();
