// Cost of the Soundplane plug-in's process call at 48 kHz through the test host, per 64- and
// 512-sample block, beside a baseline that only writes the same output buffers.
#include "host/ScopedInstance.h"
#include "bench/support/ProcessVsBaseline.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// The default matrix on voice 1, every output smoothed (lags and slews alternately), so each
// output runs its recurrence until it settles on the touch's value.
void BM_SoundplaneProcess(benchmark::State& state) {
    TLHost::ScopedInstance s(TL_BUNDLE_PATH, "TL Soundplane");
    for (int n = 0; n < 6; ++n)
        s->setParamNormalized(37 + n, n % 2 ? 0.6 : 0.4);
    TLBench::MeasureProcessAgainstBaseline(state, *s, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_SoundplaneProcess)->Apply(TLBench::BlockSizes);

} // namespace

BENCHMARK_MAIN();
