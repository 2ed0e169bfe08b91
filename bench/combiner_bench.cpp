// Cost of the Dunnet and Fenrow combiners' process call per 512-sample block at 48 kHz through
// the test host, every CV channel filtered and thru on, beside a baseline that only writes the
// same output buffers.
#include "host/ScopedInstance.h"
#include "bench/support/ProcessVsBaseline.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using TLBench::kBlock;
using TLBench::WriteOutputs;

void FillInputs(TLHost::Instance& instance) {
    for (int32_t c = 0; c < instance.inputChannelCount(); ++c) {
        float* in = instance.inputChannel(c);
        for (int32_t i = 0; i < kBlock; ++i)
            in[i] = 0.001f * static_cast<float>((i * (c + 3)) % 997) - 0.5f;
    }
}

void RunCombiner(benchmark::State& state, const char* className, int channels) {
    TLHost::ScopedInstance combiner(TL_BUNDLE_PATH, className);
    for (int n = 1; n <= channels; ++n)
        combiner->setParamNormalized(combiner->findParameter("Filter " + std::to_string(n))->id, 1.0);
    FillInputs(*combiner);
    TLBench::MeasureProcessAgainstBaseline(state, *combiner);
}

void BM_DunnetCombinerProcess(benchmark::State& state) { RunCombiner(state, "TL Dunnet Combiner", 4); }
BENCHMARK(BM_DunnetCombinerProcess);

void BM_FenrowCombinerProcess(benchmark::State& state) { RunCombiner(state, "TL Fenrow Combiner", 8); }
BENCHMARK(BM_FenrowCombinerProcess);

void BM_BaselineWrite(benchmark::State& state) {
    TLHost::ScopedInstance combiner(TL_BUNDLE_PATH, "TL Fenrow Combiner");
    for (auto _ : state)
        WriteOutputs(*combiner, 0.25f);
}
BENCHMARK(BM_BaselineWrite);

} // namespace

BENCHMARK_MAIN();
