// Cost of the process call of the plug-ins that send control voltages on as messages (CV To OSC,
// CV To MIDI) and of the Learner, at 48 kHz through the test host, per 64- and 512-sample block,
// beside a baseline that only writes the same output buffers.
#include "host/ScopedInstance.h"
#include "bench/support/BenchInputs.h"
#include "bench/support/ProcessVsBaseline.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

void Set(TLHost::Instance& instance, std::initializer_list<std::pair<const char*, double>> settings) {
    for (const auto& [title, normalized] : settings)
        if (const auto p = instance.findParameter(title))
            instance.setParamNormalized(p->id, normalized);
}


// Both channels enabled, their inputs moving on every sample within the threshold (0.01 of full
// scale): the comparisons on every sample and nothing queued, since a benchmark runs blocks far
// faster than real time and would only fill the sender's queue.
void BM_CVToOSCProcess(benchmark::State& state) {
    TLHost::ScopedInstance plugin(TL_BUNDLE_PATH, "TL CV To OSC");
    Set(*plugin, {{"Enable L", 1.0}, {"Enable R", 1.0}, {"Threshold L", 1.0}, {"Threshold R", 1.0}});
    TLBench::FillNoise(*plugin, 0.005f); // moves on every sample, so every sample meets the comparisons
    TLBench::MeasureProcessAgainstBaseline(state, *plugin, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_CVToOSCProcess)->Apply(TLBench::BlockSizes);

// Controllers and continuous notes on both channels (no destination chosen, so the sender
// drops them): the whole kernel on every sample.
void BM_CVToMIDIProcess(benchmark::State& state) {
    TLHost::ScopedInstance plugin(TL_BUNDLE_PATH, "TL CV To MIDI");
    Set(*plugin, {{"Enable CC L", 1.0}, {"Enable Note L", 1.0}, {"Enable CC R", 1.0}, {"Enable Note R", 1.0}});
    TLBench::FillNoise(*plugin);
    TLBench::MeasureProcessAgainstBaseline(state, *plugin, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_CVToMIDIProcess)->Apply(TLBench::BlockSizes);

// The Learner's silent output.
void BM_LearnerProcess(benchmark::State& state) {
    TLHost::ScopedInstance plugin(TL_BUNDLE_PATH, "TL Learner");
    TLBench::MeasureProcessAgainstBaseline(state, *plugin, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_LearnerProcess)->Apply(TLBench::BlockSizes);

} // namespace

BENCHMARK_MAIN();
