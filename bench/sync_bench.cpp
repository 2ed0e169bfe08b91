// Cost of the Sync plug-in's process call at 48 kHz through the test host, per 64- and 512-sample
// block, with the transport playing at 120 BPM: DC clock and run levels at 48 pulses per quarter,
// the FSK tape sync tone, and clock and run gates in a Corvel frame with the input chained
// through; beside a baseline that only writes the same output buffers.
#include "host/ScopedInstance.h"
#include "host/Transport.h"
#include "bench/support/ProcessVsBaseline.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Settings by title as plain values.
void SetPlain(TLHost::Instance& instance, const std::string& title, double plain) {
    const auto p = instance.findParameter(title);
    instance.setParamNormalized(p->id, instance.plainToNormalized(p->id, plain));
}

void MeasureSync(benchmark::State& state, const std::vector<std::pair<const char*, double>>& settings) {
    const int32_t frames = static_cast<int32_t>(state.range(0));
    TLHost::ScopedInstance sync(TL_BUNDLE_PATH, "TL Sync");
    for (const auto& [title, plain] : settings)
        SetPlain(*sync, title, plain);
    sync->fillInputs(0.125f);
    TLHost::Transport transport;
    auto stage = [&](TLHost::Instance& instance) {
        transport.fill(instance.processContext(), 48000.0);
        transport.advance(frames);
    };
    for (int i = 0; i < 200; ++i) {
        stage(*sync);
        sync->process(frames);
    }
    TLBench::MeasureProcessAgainstBaseline(state, *sync, frames, stage);
}

void BM_SyncDC(benchmark::State& state) { MeasureSync(state, {{"DINsync Type", 2}}); }
BENCHMARK(BM_SyncDC)->Apply(TLBench::BlockSizes);

void BM_SyncFskTapeSync(benchmark::State& state) {
    MeasureSync(state, {{"PPQN", 24}, {"Clock Low", -1}, {"Run Output", 0}, {"Enable FSK", 1}});
}
BENCHMARK(BM_SyncFskTapeSync)->Apply(TLBench::BlockSizes);

void BM_SyncCorvelGates(benchmark::State& state) {
    MeasureSync(state, {{"DINsync Type", 2}, {"QN Hardware Mode", 2}, {"Clock Output", 7}, {"Run Output", 8}});
}
BENCHMARK(BM_SyncCorvelGates)->Apply(TLBench::BlockSizes);

} // namespace

BENCHMARK_MAIN();
