// Cost of the carrier plug-ins' process calls (AC Encoders, SMUX, CV Input) and of the Function,
// at 48 kHz through the test host, per 64- and 512-sample block, beside a baseline that only
// writes the same output buffers.
#include "host/ScopedInstance.h"
#include "bench/support/BenchInputs.h"
#include "bench/support/ProcessVsBaseline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// A parameter by title, as a normalized value.
void Set(TLHost::Instance& instance, const std::string& title, double normalized) {
    const auto p = instance.findParameter(title);
    if (p)
        instance.setParamNormalized(p->id, normalized);
}

// Every channel enabled, polarities alternating, on moving inputs.
void BM_ACEncoder(benchmark::State& state, const char* name, int channels) {
    TLHost::ScopedInstance encoder(TL_BUNDLE_PATH, name);
    static const char* const kSuffixes[] = {"L", "R", "3", "4", "5", "6"};
    for (int c = 0; c < channels; ++c) {
        Set(*encoder, std::string("Enable ") + kSuffixes[c], 1.0);
        Set(*encoder, std::string("Input Polarity ") + kSuffixes[c], c % 2);
        Set(*encoder, std::string("Min Output Level ") + kSuffixes[c], 0.1); // 0..1
    }
    TLBench::FillNoise(*encoder);
    TLBench::MeasureProcessAgainstBaseline(state, *encoder, static_cast<int32_t>(state.range(0)));
}
BENCHMARK_CAPTURE(BM_ACEncoder, two, "TL AC Encoder", 2)->Apply(TLBench::BlockSizes);
BENCHMARK_CAPTURE(BM_ACEncoder, six, "TL AC Encoder (6ch)", 6)->Apply(TLBench::BlockSizes);

// "Flip L" on, moving inputs.
void BM_SMUX(benchmark::State& state) {
    TLHost::ScopedInstance smux(TL_BUNDLE_PATH, "TL SMUX");
    Set(*smux, "Flip L", 1.0);
    TLBench::FillNoise(*smux);
    TLBench::MeasureProcessAgainstBaseline(state, *smux, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_SMUX)->Apply(TLBench::BlockSizes);

// The decoders: bipolar with a slew on the left, rectifying with a lag on the right.
void BM_CVInputDecoder(benchmark::State& state) {
    TLHost::ScopedInstance input(TL_BUNDLE_PATH, "TL CV Input");
    Set(*input, "Bipolar L", 1.0);
    Set(*input, "Smoothing L", 0.51); // 10 ms
    Set(*input, "Smoothing R", 0.49); // -10 ms
    TLBench::FillNoise(*input);
    TLBench::MeasureProcessAgainstBaseline(state, *input, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_CVInputDecoder)->Apply(TLBench::BlockSizes);

// Both channels in the Orrin decoder, locked onto a 17 kHz carrier (the loop, the order-10
// filter and the forced lag on every sample).
void BM_CVInputOrrin(benchmark::State& state) {
    TLHost::ScopedInstance input(TL_BUNDLE_PATH, "TL CV Input");
    Set(*input, "Mode L", 1.0); // "Orrin Decoder"
    Set(*input, "Mode R", 1.0);
    for (int32_t c = 0; c < input->inputChannelCount(); ++c) {
        float* in = input->inputChannel(c);
        for (int32_t i = 0; i < TLBench::kMaxBlock; ++i)
            in[i] = static_cast<float>((c == 0 ? 1.0 : 0.5) * std::sin(2.0 * 3.14159265358979323846 * 17000.0 * i / 48000.0));
    }
    TLBench::MeasureProcessAgainstBaseline(state, *input, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_CVInputOrrin)->Apply(TLBench::BlockSizes);

// The generator on both channels.
void BM_CVInputGenerator(benchmark::State& state) {
    TLHost::ScopedInstance input(TL_BUNDLE_PATH, "TL CV Input");
    Set(*input, "Mode L", 0.5); // "Generator"
    Set(*input, "Mode R", 0.5);
    Set(*input, "Level L", 0.8);
    Set(*input, "Level R", 0.5);
    TLBench::MeasureProcessAgainstBaseline(state, *input, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_CVInputGenerator)->Apply(TLBench::BlockSizes);

// "Exponential" on the left, "Logarithm" on the right, moving inputs: the library calls on every
// sample.
void BM_Function(benchmark::State& state) {
    TLHost::ScopedInstance function(TL_BUNDLE_PATH, "TL Function");
    Set(*function, "Enable L", 1.0);
    Set(*function, "Function L", 2.0 / 3.0); // "Exponential"
    Set(*function, "Enable R", 1.0);
    Set(*function, "Function R", 1.0 / 3.0); // "Logarithm"
    TLBench::FillNoise(*function);
    TLBench::MeasureProcessAgainstBaseline(state, *function, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_Function)->Apply(TLBench::BlockSizes);

} // namespace

BENCHMARK_MAIN();
