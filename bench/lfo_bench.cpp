// Cost of the LFO and Step LFO process calls at 48 kHz through the test host, per 64- and
// 512-sample block, with every source active, beside a baseline that only writes the same
// output buffers.
#include "host/ScopedInstance.h"
#include "bench/support/BenchInputs.h"
#include "bench/support/ProcessVsBaseline.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

void Set(TLHost::Instance& instance, const std::vector<std::pair<std::string, double>>& settings) {
    for (const auto& [title, normalized] : settings) {
        const auto p = instance.findParameter(title);
        if (!p)
            std::abort(); // a renamed parameter would measure the wrong thing
        instance.setParamNormalized(p->id, normalized);
    }
}

// A playing transport at 120 quarter notes per minute, moving on by each block.
struct Playing {
    double position = 0.0;
    void operator()(TLHost::Instance& instance, int32_t frames) {
        using Steinberg::Vst::ProcessContext;
        ProcessContext& context = instance.processContext();
        context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
        context.tempo = 120.0;
        context.projectTimeMusic = position;
        position += frames * 120.0 / (60.0 * 48000.0);
    }
};

// Noise on every input channel, with a trigger pulse every 700 samples on the last one.
void FillInputs(TLHost::Instance& instance) {
    TLBench::FillNoise(instance);
    const int32_t last = instance.inputChannelCount() - 1;
    if (last < 0)
        return;
    float* in = instance.inputChannel(last);
    for (int32_t i = 0; i < TLBench::kMaxBlock; ++i)
        in[i] = i % 700 < 20 ? 0.5f : 0.0f;
}

// Both channels: all seven sources, asymmetry, combine mode with a moving input, swing on the
// tempo-synced left channel, the right one in quadrature, slew on the left and lag on the right.
void BM_LFOProcess(benchmark::State& state) {
    TLHost::ScopedInstance lfo(TL_BUNDLE_PATH, "TL LFO");
    for (const char* side : {" L", " R"}) {
        const std::string s = side;
        Set(*lfo, {{"Offset" + s, 0.6}, {"Sine" + s, 0.9}, {"Triangle" + s, 0.3}, {"Square" + s, 0.7},
                   {"Saw" + s, 0.2}, {"Random" + s, 0.4}, {"Noise" + s, 0.1}, {"Pulse Width" + s, 0.3},
                   {"Asymmetry" + s, 0.7}, {"Input Mode" + s, 1.0}, {"Swing" + s, 0.62}});
    }
    Set(*lfo, {{"Sync L", 1.0 / 5.0}, {"Sync R", 3.0 / 5.0}, {"Smoothing L", 0.6}, {"Smoothing R", 0.4}});
    FillInputs(*lfo);
    Playing transport;
    const auto frames = static_cast<int32_t>(state.range(0));
    TLBench::MeasureProcessAgainstBaseline(state, *lfo, frames,
                                           [&](TLHost::Instance& instance) { transport(instance, frames); });
}
BENCHMARK(BM_LFOProcess)->Apply(TLBench::BlockSizes);

// Both channels: 16 steps gliding with a gate, swing, the random register with the DAC rewriting
// steps, the left channel transport-locked and the right one one step per trigger from AuxInput4
// (so every sample goes through the Schmitt inputs), inputs combined, slew and lag.
void BM_StepLFOProcess(benchmark::State& state) {
    TLHost::ScopedInstance lfo(TL_BUNDLE_PATH, "TL Step LFO");
    for (const char* side : {" L", " R"}) {
        const std::string s = side;
        Set(*lfo, {{"Interpolation" + s, 1.0}, {"Input Mode" + s, 1.0}, {"Swing" + s, 0.62}, {"Asymmetry" + s, 0.6},
                   {"Gate Length" + s, 0.7}, {"Random Enable" + s, 1.0}, {"Randomness" + s, 0.5},
                   {"DAC Enable" + s, 1.0}, {"DAC Scale Mode" + s, 1.0}, {"Beat Divisor" + s, 0.6}});
        for (int n = 1; n <= 16; ++n)
            Set(*lfo, {{"Step " + std::to_string(n) + s, (n % 5) / 4.0}});
        for (int b = 1; b <= 8; ++b)
            Set(*lfo, {{"DAC Bit " + std::to_string(b) + s, (b % 3) / 2.0}});
    }
    Set(*lfo, {{"Sync R", 5.0 / 5.0}, {"Trigger Input R", 1.0}, {"Smoothing L", 0.6}, {"Smoothing R", 0.4}});
    FillInputs(*lfo);
    Playing transport;
    const auto frames = static_cast<int32_t>(state.range(0));
    TLBench::MeasureProcessAgainstBaseline(state, *lfo, frames,
                                           [&](TLHost::Instance& instance) { transport(instance, frames); });
}
BENCHMARK(BM_StepLFOProcess)->Apply(TLBench::BlockSizes);

} // namespace

BENCHMARK_MAIN();
