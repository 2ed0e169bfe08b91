// Cost of the DC plug-in's process call at 48 kHz through the test host, per 64- and 512-sample
// block, beside a baseline that only writes the same output buffers.
#include "host/ScopedInstance.h"
#include "bench/support/BenchInputs.h"
#include "bench/support/ProcessVsBaseline.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Slew on the left, lag on the right, steady (silent) input.
void BM_DCProcess(benchmark::State& state) {
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    dc->setParamNormalized(0, 0.5);
    dc->setParamNormalized(4, 0.5);
    dc->setParamNormalized(11, 0.6);  // slew on the left
    dc->setParamNormalized(12, 0.4);  // lag on the right
    TLBench::MeasureProcessAgainstBaseline(state, *dc, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_DCProcess)->Apply(TLBench::BlockSizes);

// Both channels lagged, their level back at 0 long enough for the lag to decay into the range
// of subnormal numbers (where it would stay without flush-to-zero).
void BM_DCDecayedLag(benchmark::State& state) {
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    dc->setParamNormalized(11, 0.4);
    dc->setParamNormalized(12, 0.4);
    dc->setParamNormalized(0, 1.0);
    dc->setParamNormalized(5, 1.0);
    for (int i = 0; i < 100; ++i)
        dc->process(TLBench::kMaxBlock);
    dc->setParamNormalized(0, 0.0);
    dc->setParamNormalized(5, 0.0);
    for (int i = 0; i < 20000; ++i)
        dc->process(TLBench::kMaxBlock);
    TLBench::MeasureProcessAgainstBaseline(state, *dc, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_DCDecayedLag)->Apply(TLBench::BlockSizes);

// Slew on the left, lag on the right, each channel's input added to its level: an input that
// changes on every sample, so every sample runs the kernel and the smoother's recurrence.
void BM_DCMovingInput(benchmark::State& state) {
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    dc->setParamNormalized(0, 0.5);
    dc->setParamNormalized(3, 0.5);
    dc->setParamNormalized(8, 0.5);
    dc->setParamNormalized(11, 0.6);
    dc->setParamNormalized(12, 0.4);
    TLBench::FillNoise(*dc);
    TLBench::MeasureProcessAgainstBaseline(state, *dc, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_DCMovingInput)->Apply(TLBench::BlockSizes);

} // namespace

BENCHMARK_MAIN();
