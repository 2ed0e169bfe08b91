// Cost of the DC plug-in's process call per 512-sample block at 48 kHz through the test host,
// beside a baseline that only writes the same output buffers.
#include "host/ScopedInstance.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int32_t kBlock = 512;

void WriteOutputs(TLHost::Instance& instance, float value) {
    for (int32_t c = 0; c < instance.outputChannelCount(); ++c) {
        float* out = instance.outputChannel(c);
        for (int32_t i = 0; i < kBlock; ++i)
            out[i] = value;
    }
    benchmark::ClobberMemory();
}

void BM_DCProcess(benchmark::State& state) {
    TLHost::ScopedInstance dc(TL_BUNDLE_PATH, "TL DC");
    dc->setParamNormalized(0, 0.5);
    dc->setParamNormalized(4, 0.5);
    dc->setParamNormalized(11, 0.6);  // slew on the left
    dc->setParamNormalized(12, 0.4);  // lag on the right
    using Clock = std::chrono::steady_clock;
    Clock::duration processTime{}, baselineTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        dc->process(kBlock);
        const auto t1 = Clock::now();
        WriteOutputs(*dc, 0.25f);
        const auto t2 = Clock::now();
        processTime += t1 - t0;
        baselineTime += t2 - t1;
    }
    const double blocks = static_cast<double>(state.iterations());
    const double processNs = std::chrono::duration<double, std::nano>(processTime).count() / blocks;
    const double baselineNs = std::chrono::duration<double, std::nano>(baselineTime).count() / blocks;
    state.counters["process_ns_per_block"] = processNs;
    state.counters["baseline_ns_per_block"] = baselineNs;
    state.counters["ratio"] = baselineNs > 0 ? processNs / baselineNs : 0.0;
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
