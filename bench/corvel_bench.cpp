// Cost of the Corvel controller's process call at 48 kHz through the test host, per 64- and
// 512-sample block, beside a baseline that only writes the same output buffers: the MIDI clock
// running (the host loops a cycle, so the clock sends its ticks again and again), a gate group
// playing and the notes forwarded to the serial MIDI lines; with one stream or with eight.
#include "host/ScopedInstance.h"
#include "bench/support/ProcessVsBaseline.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using Steinberg::Vst::ProcessContext;

void Set(TLHost::Instance& instance, const char* title, double normalized) {
    instance.setParamNormalized(instance.findParameter(title)->id, normalized);
}

// Playing at 240 quarters per minute (500 samples per tick) in 4/4 at position 0, inside a
// one-bar cycle: every block meets the loop point again.
void Transport(TLHost::Instance& instance) {
    ProcessContext& c = instance.processContext();
    c.state = ProcessContext::kPlaying | ProcessContext::kCycleActive | ProcessContext::kTempoValid |
              ProcessContext::kTimeSigValid | ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid;
    c.tempo = 240.0;
    c.timeSigNumerator = 4;
    c.timeSigDenominator = 4;
    c.projectTimeMusic = 0.0;
    c.barPositionMusic = 0.0;
    c.cycleStartMusic = 0.0;
    c.cycleEndMusic = 4.0;
}

// range(0): block size; range(1): "MIDI Out Polyphony" (0: one stream, 7: eight).
void BM_CorvelControllerProcess(benchmark::State& state) {
    TLHost::ScopedInstance corvel(TL_BUNDLE_PATH, "TL Corvel Controller");
    TLHost::Instance& c = *corvel;
    Set(c, "MIDI Out Clock", 1.0);
    Set(c, "MIDI Out MIDI Channel", 1.0);  // "Omni"
    Set(c, "MIDI Out Polyphony", static_cast<double>(state.range(1)) / 7.0);
    Set(c, "MIDI Out Output", 40.0 / 47.0);  // streams from "Gates 6/1"
    Set(c, "Gates 1 MIDI Channel", 1.0 / 16.0);
    Set(c, "Trigger 1/1 Length", 0.05);
    Set(c, "Input 1 To Gate", 9.0 / 48.0);
    c.fillInputs(0.25f);
    const int32_t frames = static_cast<int32_t>(state.range(0));
    int32_t block = 0;
    // Per block a note-on and a note-off on the group's channel: forwarded to every stream in use
    // and switching the group's gates. Six bytes per 64-sample block are more than a line carries
    // (about four), so at that size the lines send in every sample: the worst case.
    auto stage = [&block, frames](TLHost::Instance& instance) {
        Transport(instance);
        const auto note = static_cast<int16_t>(48 + block % 8);
        instance.inputEvents().addNoteOn(0, 0, note, 0.8f);
        instance.inputEvents().addNoteOff(frames / 2, 0, note, 0.5f);
        ++block;
    };
    for (int i = 0; i < 200; ++i) {
        stage(c);
        c.process(frames);
    }
    TLBench::MeasureProcessAgainstBaseline(state, c, frames, stage);
}
BENCHMARK(BM_CorvelControllerProcess)->ArgsProduct({{64, 512}, {0, 7}});

} // namespace

BENCHMARK_MAIN();
