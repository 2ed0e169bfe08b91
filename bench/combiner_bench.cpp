// Cost of the Dunnet and Fenrow combiners' process call at 48 kHz through the test host, per 64-
// and 512-sample block, every CV channel filtered, beside a baseline that only writes the
// same output buffers.
#include "host/ScopedInstance.h"
#include "bench/support/ProcessVsBaseline.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Every input channel carries a moving signal, or silence.
void FillInputs(TLHost::Instance& instance, bool silent) {
    for (int32_t c = 0; c < instance.inputChannelCount(); ++c) {
        float* in = instance.inputChannel(c);
        for (int32_t i = 0; i < TLBench::kMaxBlock; ++i)
            in[i] = silent ? 0.0f : 0.001f * static_cast<float>((i * (c + 3)) % 997) - 0.5f;
    }
}

// range(0): block size; range(1): 1 when the inputs fall silent after a moving signal, so the
// filters decay towards 0 (the subnormal case without flush-to-zero).
void RunCombiner(benchmark::State& state, const char* className, int channels) {
    TLHost::ScopedInstance combiner(TL_BUNDLE_PATH, className);
    for (int n = 1; n <= channels; ++n)
        combiner->setParamNormalized(combiner->findParameter("Filter " + std::to_string(n))->id, 1.0);
    FillInputs(*combiner, false);
    if (state.range(1)) {
        for (int i = 0; i < 100; ++i)
            combiner->process(TLBench::kMaxBlock);
        FillInputs(*combiner, true);
        for (int i = 0; i < 2000; ++i)
            combiner->process(TLBench::kMaxBlock);
    }
    TLBench::MeasureProcessAgainstBaseline(state, *combiner, static_cast<int32_t>(state.range(0)));
}

void BM_DunnetCombinerProcess(benchmark::State& state) { RunCombiner(state, "TL Dunnet Combiner", 4); }
BENCHMARK(BM_DunnetCombinerProcess)->ArgsProduct({{64, 512}, {0, 1}});

void BM_FenrowCombinerProcess(benchmark::State& state) { RunCombiner(state, "TL Fenrow Combiner", 8); }
BENCHMARK(BM_FenrowCombinerProcess)->ArgsProduct({{64, 512}, {0, 1}});

} // namespace

BENCHMARK_MAIN();
