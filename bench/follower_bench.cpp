// Cost of the Follower's process call at 48 kHz through the test host, per 64- and 512-sample
// block, beside a baseline that only writes the same output buffers.
#include "host/ScopedInstance.h"
#include "bench/support/ProcessVsBaseline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

// A 440 Hz tone on both inputs (a whole number of blocks per pass is not needed: the follower
// measures each period anew), smoothing on both outputs.
void BM_FollowerProcess(benchmark::State& state) {
    TLHost::ScopedInstance f(TL_BUNDLE_PATH, "TL Follower");
    f->setParamNormalized(11, 0.4);  // Smoothing L: lag
    f->setParamNormalized(12, 0.6);  // Smoothing R: slew
    for (int32_t c = 0; c < f->inputChannelCount(); ++c) {
        float* in = f->inputChannel(c);
        for (int32_t i = 0; i < TLBench::kMaxBlock; ++i)
            in[i] = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 * i / 48000.0));
    }
    for (int i = 0; i < 100; ++i)
        f->process(TLBench::kMaxBlock);
    TLBench::MeasureProcessAgainstBaseline(state, *f, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_FollowerProcess)->Apply(TLBench::BlockSizes);

} // namespace

BENCHMARK_MAIN();
