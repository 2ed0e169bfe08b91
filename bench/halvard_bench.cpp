// Cost of the Halvard controller's process call at 48 kHz through the test host, per 64- and
// 512-sample block, with the MIDI clock running at 120 BPM and a stream of notes and
// controllers forwarded to the serial line (one note-on, note-off and controller every 512
// samples, what the line carries with room to spare), beside a baseline that only writes the
// same output buffers.
#include "host/ScopedInstance.h"
#include "bench/support/ProcessVsBaseline.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void SetPlain(TLHost::Instance& instance, const std::string& title, double normalized) {
    instance.setParamNormalized(instance.findParameter(title)->id, normalized);
}

void BM_HalvardControllerProcess(benchmark::State& state) {
    const int32_t frames = static_cast<int32_t>(state.range(0));
    TLHost::ScopedInstance halvard(TL_BUNDLE_PATH, "TL Halvard Controller");
    SetPlain(*halvard, "MIDI Out Clock", 1.0);
    SetPlain(*halvard, "MIDI Out MIDI Channel", 1.0);  // "Omni"
    SetPlain(*halvard, "Gates 1 MIDI Channel", 1.0 / 16.0);
    halvard->fillInputs(0.0f);
    double position = 0.0;
    int32_t block = 0;
    const int32_t blocksPerNote = TLBench::kMaxBlock / frames;
    auto stage = [&](TLHost::Instance& instance) {
        Steinberg::Vst::ProcessContext& context = instance.processContext();
        context.state = Steinberg::Vst::ProcessContext::kPlaying | Steinberg::Vst::ProcessContext::kTempoValid |
                        Steinberg::Vst::ProcessContext::kProjectTimeMusicValid |
                        Steinberg::Vst::ProcessContext::kTimeSigValid;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        context.projectTimeMusic = position;
        position += frames / 48000.0 * 2.0;
        if (block++ % blocksPerNote == 0) {
            const int16_t note = static_cast<int16_t>(48 + (block / blocksPerNote) % 8);
            instance.inputEvents().addNoteOn(0, 0, note, 0.8f);
            instance.inputEvents().addNoteOff(frames / 2, 0, note, 0.0f);
        }
    };
    for (int i = 0; i < 200; ++i) {
        stage(*halvard);
        halvard->process(frames);
    }
    TLBench::MeasureProcessAgainstBaseline(state, *halvard, frames, stage);
}
BENCHMARK(BM_HalvardControllerProcess)->Apply(TLBench::BlockSizes);

} // namespace

BENCHMARK_MAIN();
