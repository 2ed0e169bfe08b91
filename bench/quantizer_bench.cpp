// Cost of the Quantizer's process call at 48 kHz through the test host, per 64- and 512-sample
// block, beside a baseline that only writes the same output buffers.
#include "host/ScopedInstance.h"
#include "bench/support/BenchInputs.h"
#include "bench/support/ProcessVsBaseline.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Put32(uint8_t* at, uint32_t v) {
    for (int b = 0; b < 4; ++b)
        at[b] = static_cast<uint8_t>(v >> (8 * b));
}

// The instance's saved state with its compact set ('cals', stored little-endian as "slac")
// replaced by 128 notes at 64/4095 per semitone, restored again.
void LoadDunnetSet(TLHost::Instance& instance) {
    TLHost::StateResult state = instance.getState();
    std::vector<uint8_t>& blob = state.data;
    for (size_t at = 12; at + 8 + 1040 <= blob.size(); at += 4) {
        if (std::memcmp(&blob[at], "slac", 4) != 0)
            continue;
        uint8_t* data = &blob[at + 8];
        Put32(data, 1);
        Put32(data + 4, 128);
        for (uint32_t k = 0; k < 128; ++k) {
            const float value = (static_cast<float>(k) - 60.0f) * 0.015628817f;
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            Put32(data + 8 + 4 * k, bits);
            Put32(data + 8 + 512 + 4 * k, k);
        }
        instance.setState(blob);
        return;
    }
}

// Left on the step grid with a lag, right snapped to a calibration of 128 notes with a slew; both
// inputs noise, so every sample is quantized anew.
void BM_QuantizerProcess(benchmark::State& state) {
    TLHost::ScopedInstance q(TL_BUNDLE_PATH, "TL Quantizer");
    LoadDunnetSet(*q);
    q->setParamNormalized(1, 1.0);   // Enable L
    q->setParamNormalized(7, 0.4);   // Smoothing L: lag
    q->setParamNormalized(8, 1.0);   // Enable R
    q->setParamNormalized(9, 1.0);   // Mode R: Calibrated
    q->setParamNormalized(14, 0.6);  // Smoothing R: slew
    TLBench::FillNoise(*q);
    TLBench::MeasureProcessAgainstBaseline(state, *q, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_QuantizerProcess)->Apply(TLBench::BlockSizes);

} // namespace

BENCHMARK_MAIN();
