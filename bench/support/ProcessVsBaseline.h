#pragma once
// The measure every plug-in benchmark reports: the process call per block through the test host,
// beside a baseline that only writes the same output buffers, and their ratio. Blocks are timed
// in batches, so the clock's own cost stays out of the small-block figures.
#include "host/Instance.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace TLBench {

constexpr int32_t kMaxBlock = 512;       // samples; the instances are set up for this
constexpr int32_t kBlocksPerBatch = 32;  // process calls between two clock readings

// The two block sizes (samples) every plug-in benchmark runs: a small host buffer and a usual one.
inline void BlockSizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(512); }

// Writes value into every output channel of one block of frames samples.
inline void WriteOutputs(TLHost::Instance& instance, int32_t frames, float value) {
    for (int32_t c = 0; c < instance.outputChannelCount(); ++c) {
        float* out = instance.outputChannel(c);
        for (int32_t i = 0; i < frames; ++i)
            out[i] = value;
    }
    benchmark::ClobberMemory();
}

// Runs the benchmark loop: per iteration a batch of process calls of frames samples, then a batch
// of baseline writes, timed apart; reported per block and as the ratio of the two. stageBlock,
// when given, runs before every process call and every baseline write alike (events and
// transport of the block: the host empties its event lists after each call, the baseline empties
// them too), so its own cost stays out of the ratio's difference.
template <class StageBlock>
inline void MeasureProcessAgainstBaseline(benchmark::State& state, TLHost::Instance& instance, int32_t frames,
                                          StageBlock&& stageBlock) {
    using Clock = std::chrono::steady_clock;
    Clock::duration processTime{}, baselineTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int32_t b = 0; b < kBlocksPerBatch; ++b) {
            stageBlock(instance);
            instance.process(frames);
        }
        const auto t1 = Clock::now();
        for (int32_t b = 0; b < kBlocksPerBatch; ++b) {
            stageBlock(instance);
            WriteOutputs(instance, frames, 0.25f);
            instance.inputEvents().clear();
            instance.inputParameterChanges().clear();
        }
        const auto t2 = Clock::now();
        processTime += t1 - t0;
        baselineTime += t2 - t1;
    }
    const double blocks = static_cast<double>(state.iterations()) * kBlocksPerBatch;
    const double processNs = std::chrono::duration<double, std::nano>(processTime).count() / blocks;
    const double baselineNs = std::chrono::duration<double, std::nano>(baselineTime).count() / blocks;
    state.counters["process_ns_per_block"] = processNs;
    state.counters["baseline_ns_per_block"] = baselineNs;
    state.counters["ratio"] = baselineNs > 0 ? processNs / baselineNs : 0.0;
    // Share of one core at 48 kHz: the process time of one second of blocks.
    state.counters["core_percent_48k"] = processNs * (48000.0 / frames) * 1e-7;
}

inline void MeasureProcessAgainstBaseline(benchmark::State& state, TLHost::Instance& instance, int32_t frames) {
    MeasureProcessAgainstBaseline(state, instance, frames, [](TLHost::Instance&) {});
}

} // namespace TLBench
