#pragma once
// The measure every plug-in benchmark reports: the process call per block through the test host,
// beside a baseline that only writes the same output buffers, and their ratio.
#include "host/Instance.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace TLBench {

constexpr int32_t kBlock = 512;  // samples per process call

// Writes value into every output channel of one block.
inline void WriteOutputs(TLHost::Instance& instance, float value) {
    for (int32_t c = 0; c < instance.outputChannelCount(); ++c) {
        float* out = instance.outputChannel(c);
        for (int32_t i = 0; i < kBlock; ++i)
            out[i] = value;
    }
    benchmark::ClobberMemory();
}

// Runs the benchmark loop: one process call and one baseline write per iteration, timed apart,
// reported as ns per block and as the ratio of the two.
inline void MeasureProcessAgainstBaseline(benchmark::State& state, TLHost::Instance& instance) {
    using Clock = std::chrono::steady_clock;
    Clock::duration processTime{}, baselineTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        instance.process(kBlock);
        const auto t1 = Clock::now();
        WriteOutputs(instance, 0.25f);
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

} // namespace TLBench
