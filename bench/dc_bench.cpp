// Cost of the DC plug-in's process call per 512-sample block at 48 kHz through the test host,
// beside a baseline that only writes the same output buffers.
#include "host/ScopedInstance.h"
#include "bench/support/ProcessVsBaseline.h"

#include <benchmark/benchmark.h>

namespace {

using TLBench::kBlock;
using TLBench::WriteOutputs;

void BM_DCProcess(benchmark::State& state) {
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    dc->setParamNormalized(0, 0.5);
    dc->setParamNormalized(4, 0.5);
    dc->setParamNormalized(11, 0.6);  // slew on the left
    dc->setParamNormalized(12, 0.4);  // lag on the right
    TLBench::MeasureProcessAgainstBaseline(state, *dc);
}
BENCHMARK(BM_DCProcess);

void BM_BaselineWrite(benchmark::State& state) {
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    for (auto _ : state)
        WriteOutputs(*dc, 0.25f);
}
BENCHMARK(BM_BaselineWrite);

} // namespace

BENCHMARK_MAIN();
