// Cost of the Voice Controller's process call per 512-sample block at 48 kHz through the test
// host, for a held note with all three envelopes on outputs and glide active, in plain mode and
// in each hardware mode, beside a baseline that only writes the same output buffers.
#include "host/ScopedInstance.h"
#include "bench/support/ProcessVsBaseline.h"

#include <benchmark/benchmark.h>

namespace {

using TLBench::kBlock;
using TLBench::WriteOutputs;

// "Hardware Mode" index (0 None .. 3 Fenrow) as its normalized value.
double HardwareModeNormalized(int64_t mode) { return static_cast<double>(mode) / 3.0; }

void MeasureHeldNote(benchmark::State& state, int64_t hardwareMode) {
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
    vc->process(kBlock);
    vc->inputEvents().addNoteOn(0, 0, 72, 1.0f);
    vc->process(kBlock);
    TLBench::MeasureProcessAgainstBaseline(state, *vc);
}

void BM_VoiceControllerProcess(benchmark::State& state) { MeasureHeldNote(state, 0); }
BENCHMARK(BM_VoiceControllerProcess);

// Hardware modes 1 Halvard, 2 Dunnet, 3 Fenrow: the same voice, its outputs encoded as frames.
void BM_VoiceControllerExpanderProcess(benchmark::State& state) { MeasureHeldNote(state, state.range(0)); }
BENCHMARK(BM_VoiceControllerExpanderProcess)->Arg(1)->Arg(2)->Arg(3);

void BM_VoiceControllerBaselineWrite(benchmark::State& state) {
    TLHost::ScopedInstance vc(TL_BUNDLE_PATH, "TL Voice Controller");
    for (auto _ : state)
        WriteOutputs(*vc, 0.25f);
}
BENCHMARK(BM_VoiceControllerBaselineWrite);

} // namespace

BENCHMARK_MAIN();
