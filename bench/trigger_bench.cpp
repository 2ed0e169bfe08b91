// Cost of the Trigger plug-in's process call at 48 kHz through the test host, per 64- and
// 512-sample block: an envelope restarted by a note every 512 samples and smoothed, and the
// threshold trigger on a 100 Hz sine input; beside a baseline that only writes the same output
// buffers.
#include "host/ScopedInstance.h"
#include "bench/support/ProcessVsBaseline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

void SetPlain(TLHost::Instance& instance, const std::string& title, double plain) {
    const auto p = instance.findParameter(title);
    instance.setParamNormalized(p->id, instance.plainToNormalized(p->id, plain));
}

void BM_TriggerEnvelope(benchmark::State& state) {
    const int32_t frames = static_cast<int32_t>(state.range(0));
    TLHost::ScopedInstance trigger(TL_BUNDLE_PATH, "TL Trigger");
    SetPlain(*trigger, "Output Mode", 2);
    SetPlain(*trigger, "Env 1 Time A1", 0.002);
    SetPlain(*trigger, "Smoothing", -2);
    int32_t block = 0;
    const int32_t blocksPerNote = TLBench::kMaxBlock / frames;
    auto stage = [&](TLHost::Instance& instance) {
        if (block++ % blocksPerNote == 0) {
            instance.inputEvents().addNoteOn(0, 0, 60, 0.8f);
            instance.inputEvents().addNoteOff(frames / 2, 0, 60, 0.0f);
        }
    };
    for (int i = 0; i < 200; ++i) {
        stage(*trigger);
        trigger->process(frames);
    }
    TLBench::MeasureProcessAgainstBaseline(state, *trigger, frames, stage);
}
BENCHMARK(BM_TriggerEnvelope)->Apply(TLBench::BlockSizes);

void BM_TriggerThreshold(benchmark::State& state) {
    const int32_t frames = static_cast<int32_t>(state.range(0));
    TLHost::ScopedInstance trigger(TL_BUNDLE_PATH, "TL Trigger");
    SetPlain(*trigger, "CV Trigger Enable", 1);
    SetPlain(*trigger, "CV Trigger Threshold", 0.1);
    float* in = trigger->inputChannel(0);
    for (int32_t i = 0; i < TLBench::kMaxBlock; ++i)
        in[i] = static_cast<float>(std::sin(2.0 * M_PI * 100.0 * i / 48000.0));
    for (int i = 0; i < 200; ++i)
        trigger->process(frames);
    TLBench::MeasureProcessAgainstBaseline(state, *trigger, frames);
}
BENCHMARK(BM_TriggerThreshold)->Apply(TLBench::BlockSizes);

} // namespace

BENCHMARK_MAIN();
