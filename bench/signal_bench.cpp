// Per-sample cost of the shared signal kernels over a 512-sample slice, each timed beside a plain
// copy loop over the same buffer: counters ns_per_sample, copy_ns_per_sample and ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "plugins/dsp/EnvelopeGenerator.h"
#include "plugins/dsp/FastSine.h"
#include "plugins/dsp/FilterDesign.h"
#include "plugins/dsp/IirEvaluator.h"
#if TL_BENCH_SMOOTHER
#include "plugins/dsp/OutputSmoother.h"
#endif

using namespace QndlTidelockGlobals;

namespace {

constexpr uint32_t kSlice = 512;         // samples
constexpr float kSampleRate = 48000.0f;  // Hz

// Each 97-sample period holds 48 samples at 0.8 and 49 at -0.3. 512 is five periods plus 27
// samples, so the slice ends high and a kernel that runs it again meets no extra step at the seam.
std::vector<float> TestSignal()
{
    std::vector<float> in(kSlice);
    for (uint32_t i = 0; i < kSlice; ++i) in[i] = (i % 97) < 48 ? 0.8f : -0.3f;
    return in;
}

// Runs `kernel` once per iteration and a copy of `in` into `out` beside it, then reports both.
template <typename Kernel>
void TimeBesideCopy(benchmark::State& state, const std::vector<float>& in, std::vector<float>& out, Kernel&& kernel)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration kernelTime{};
    Clock::duration copyTime{};
    // The library's own time for an iteration covers the kernel, the copy and the clock readings
    // together, so only the counters set below tell the two apart.
    for (auto _ : state) {
        const auto t0 = Clock::now();
        kernel();
        // A compiler barrier: stores to the buffers count as observed here, so they are neither
        // dropped as unused nor moved past the clock reading that follows.
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::copy(in.begin(), in.end(), out.begin());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        kernelTime += t1 - t0;
        copyTime += t2 - t1;
    }
    const double samples = static_cast<double>(state.iterations()) * kSlice;
    const double kernelNs = std::chrono::duration<double, std::nano>(kernelTime).count() / samples;
    const double copyNs = std::chrono::duration<double, std::nano>(copyTime).count() / samples;
    state.counters["ns_per_sample"] = kernelNs;
    state.counters["copy_ns_per_sample"] = copyNs;
    state.counters["ratio"] = copyNs > 0.0 ? kernelNs / copyNs : 0.0;
    // The items rate divides by the time of the whole loop, copy included, so it is not the
    // inverse of ns_per_sample.
    state.SetItemsProcessed(static_cast<int64_t>(samples));
}

EnvelopeParameters LongAttack(int32_t type)
{
    EnvelopeParameters p{};
    for (int s = 0; s < kEnvSegmentCount; ++s) {
        p.time[s] = 5.0f;  // seconds
        p.shape[s] = 0.5f;
        p.type[s] = type;
    }
    p.levelA1 = 1.0f;
    p.levelA2 = 0.8f;
    p.sustain = 0.5f;
    p.timeMultiplier = 100.0f;  // 500 s segments: the attack outlasts the benchmark
    p.resetToZero = true;
    return p;
}

void BM_Envelope(benchmark::State& state)
{
    const EnvelopeParameters p = LongAttack(static_cast<int32_t>(state.range(0)));
    EnvelopeGenerator env;
    // Started once, outside the timed loop: each iteration renders the next 512 samples of the
    // same note. The input signal serves only the reference copy.
    env.StartNote(p, 1.0f, kSampleRate);
    const std::vector<float> in = TestSignal();
    std::vector<float> out(kSlice);
    TimeBesideCopy(state, in, out, [&] { env.Render(out.data(), kSlice); });
}
BENCHMARK(BM_Envelope)->Arg(kEnvTypeParabolic)->Arg(kEnvTypeExponential)->ArgName("type");

#if TL_BENCH_SMOOTHER
void BM_OutputSmoother(benchmark::State& state)
{
    OutputSmoother smoother;
    smoother.Update(static_cast<float>(state.range(0)), kSampleRate);  // ms: + slew, - lag
    const std::vector<float> in = TestSignal();
    std::vector<float> buffer = in;
    std::vector<float> out(kSlice);
    // Process works in place, so the buffer is refilled before each call; otherwise the smoother
    // would be fed its own output. That refill is timed as part of the kernel, so the ratio
    // includes about one copy.
    TimeBesideCopy(state, in, out, [&] {
        std::copy(in.begin(), in.end(), buffer.begin());
        smoother.Process(buffer.data(), kSlice);
    });
}
BENCHMARK(BM_OutputSmoother)->Arg(10)->Arg(-10)->Arg(0)->ArgName("ms");
#endif

void BM_FastSine(benchmark::State& state)
{
    std::vector<float> in(kSlice);
    // A ramp from 0 to 511/512, so 1.0 itself is not reached.
    for (uint32_t i = 0; i < kSlice; ++i) in[i] = static_cast<float>(i) / kSlice;
    std::vector<float> out(kSlice);
    TimeBesideCopy(state, in, out, [&] {
        for (uint32_t i = 0; i < kSlice; ++i) out[i] = FastSine(in[i]);
    });
}
BENCHMARK(BM_FastSine);

template <int N>
void BM_Iir(benchmark::State& state, float ripple, float fc)
{
    FilterCoefficients<N> coeffs;
    coeffs.Design(ripple, fc);
    IirEvaluator<N> eval;
    // The evaluator holds only a pointer, so coeffs has to outlive it; declared first, it is
    // destroyed last.
    eval.coefficients = &coeffs;
    const std::vector<float> in = TestSignal();
    std::vector<float> out(kSlice);
    TimeBesideCopy(state, in, out, [&] {
        for (uint32_t i = 0; i < kSlice; ++i) out[i] = eval.Eval(in[i]);
    });
}
void BM_ButterworthEvaluator10(benchmark::State& state) { BM_Iir<10>(state, 0.0f, 0.117f); }
BENCHMARK(BM_ButterworthEvaluator10);

// The last argument, 1/22.4, is about 0.0446.
void BM_ChebyshevEvaluator5(benchmark::State& state) { BM_Iir<5>(state, -1.0f, 1.0f / 22.4f); }
BENCHMARK(BM_ChebyshevEvaluator5);

} // namespace

BENCHMARK_MAIN();
