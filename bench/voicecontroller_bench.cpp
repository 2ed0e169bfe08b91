// Cost of the Voice Controller's process call at 48 kHz through the test host, per 64- and
// 512-sample block, beside a baseline that only writes the same output buffers: a held note
// with all three envelopes on outputs and glide active, the envelopes moving (long attacks) or
// held at sustain, in plain mode and in each hardware mode; and a note-on and a note-off in
// every block, with the cost of one note event; and a poly master with four voices fed by its
// output 1 in the same block, holding a chord.
#include "host/Patch.h"
#include "host/ScopedInstance.h"
#include "bench/support/ProcessVsBaseline.h"
#include "plugins/dsp/CalibrationChunks.h"
#include "runtime/state/ChunkId.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// "Hardware Mode" index (0 None .. 3 Fenrow) as its normalized value.
double HardwareModeNormalized(int64_t mode) { return static_cast<double>(mode) / 3.0; }

// Blocks of 512 samples rendered before timing: 0.5 s, past the default attacks (0.2 s).
constexpr int kSettleBlocks = 47;

enum class Envelopes { Moving, AtSustain };

// The instance's state with the built-in Halvard calibration, so that notes and vibrato move the
// pitch output (with the fresh table every note reads 0, and the glide would have nothing to do).
void RestoreHalvardCalibration(TLHost::Instance& vc) {
    const TLHost::StateResult fresh = vc.getState();
    ChunkyChunkReader reader;
    if (!reader.Read(reinterpret_cast<const char*>(fresh.data.data()), static_cast<uint32_t>(fresh.data.size())))
        return;
    const ChunkyChunkReader::Entry* parm = reader.Find(ChunkId("parm"));
    if (!parm)
        return;
    ChunkyChunkWriter writer;
    writer.Append(ChunkId("parm"), parm->data, parm->length);
    QndlTidelockGlobals::CalibrationTable table;
    table.LoadHalvard();
    QndlTidelockGlobals::AppendCalibrationTableChunk(writer, table);
    uint32_t size = 0;
    std::unique_ptr<char[]> bytes(writer.Finalise(size));
    vc.setState(std::vector<uint8_t>(bytes.get(), bytes.get() + size));
}

// A calibrated pitch with glide (1 s, "Auto") and vibrato, and the hardware mode; envelopes
// either with long attacks that move per sample for the whole run, or at their defaults so that
// a held note reaches sustain.
void SetUpVoice(TLHost::Instance& vc, int64_t hardwareMode, Envelopes envelopes) {
    RestoreHalvardCalibration(vc);
    vc.setParamNormalized(121, 0.25);  // "Portamento Mode" "Auto"
    vc.setParamNormalized(122, 0.1);   // "Portamento Time" 1 s: still gliding after every block
    vc.setParamNormalized(10, 0.3);    // "Pitch LFO Depth" 30 cents
    vc.setParamNormalized(128, HardwareModeNormalized(hardwareMode));
    if (envelopes == Envelopes::AtSustain)
        return;
    for (int env = 0; env < 3; ++env) {
        for (int segment = 0; segment < 3; ++segment)
            vc.setParamNormalized(static_cast<Steinberg::Vst::ParamID>(12 + 14 * env + segment), 0.8);
        vc.setParamNormalized(static_cast<Steinberg::Vst::ParamID>(125 + env), 1.0);  // "Env n Multiplier" 100
    }
}

void HoldNote(TLHost::Instance& vc, Envelopes envelopes) {
    vc.inputEvents().addNoteOn(0, 0, 48, 1.0f);
    vc.process(TLBench::kMaxBlock);
    vc.inputEvents().addNoteOn(0, 0, 72, 1.0f);
    vc.process(TLBench::kMaxBlock);
    if (envelopes == Envelopes::AtSustain) {
        for (int b = 0; b < kSettleBlocks; ++b)
            vc.process(TLBench::kMaxBlock);
    }
}

void MeasureHeldNote(benchmark::State& state, int64_t hardwareMode, Envelopes envelopes, int32_t frames) {
    TLHost::ScopedInstance vc(TL_BUNDLE_PATH, "TL Voice Controller");
    SetUpVoice(*vc, hardwareMode, envelopes);
    HoldNote(*vc, envelopes);
    TLBench::MeasureProcessAgainstBaseline(state, *vc, frames);
}

double Smallest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// Every case reports the smallest of its repetitions beside the mean and the median.
void WithMin(benchmark::internal::Benchmark* b) { b->ComputeStatistics("min", Smallest); }

void BM_VoiceControllerProcess(benchmark::State& state) {
    MeasureHeldNote(state, 0, Envelopes::Moving, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_VoiceControllerProcess)->Apply(TLBench::BlockSizes)->Apply(WithMin);

// The usual held note: the envelopes hold their sustain level.
void BM_VoiceControllerSustainProcess(benchmark::State& state) {
    MeasureHeldNote(state, 0, Envelopes::AtSustain, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_VoiceControllerSustainProcess)->Apply(TLBench::BlockSizes)->Apply(WithMin);

// Hardware modes 1 Halvard, 2 Dunnet, 3 Fenrow: the same voice, its outputs encoded as frames.
void BM_VoiceControllerExpanderProcess(benchmark::State& state) {
    MeasureHeldNote(state, state.range(0), Envelopes::Moving, static_cast<int32_t>(state.range(1)));
}
BENCHMARK(BM_VoiceControllerExpanderProcess)->ArgsProduct({{1, 2, 3}, {64, 512}})->Apply(WithMin);

// A note-on a quarter into every block and its note-off three quarters in, so each block is
// rendered in three slices and every note starts its envelopes and releases them. Beside it, in
// the same loop, a second instance holds a note with the same settings, its envelopes moving
// per sample as the played ones do: the difference, halved, is the cost of one note event (host
// event list, queue, slicing, note start or release). The events are staged inside the timed
// batch, as a host stages them.
void BM_VoiceControllerNoteEvents(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int32_t frames = static_cast<int32_t>(state.range(0));
    TLHost::ScopedInstance played(TL_BUNDLE_PATH, "TL Voice Controller");
    TLHost::ScopedInstance held(TL_BUNDLE_PATH, "TL Voice Controller");
    SetUpVoice(*played, 0, Envelopes::Moving);
    SetUpVoice(*held, 0, Envelopes::Moving);
    HoldNote(*held, Envelopes::Moving);
    played->process(TLBench::kMaxBlock);

    Clock::duration playedTime{}, heldTime{}, baselineTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int32_t b = 0; b < TLBench::kBlocksPerBatch; ++b) {
            played->inputEvents().addNoteOn(frames / 4, 0, 60, 0.8f);
            played->inputEvents().addNoteOff(3 * frames / 4, 0, 60, 0.0f);
            played->process(frames);
        }
        const auto t1 = Clock::now();
        for (int32_t b = 0; b < TLBench::kBlocksPerBatch; ++b)
            held->process(frames);
        const auto t2 = Clock::now();
        for (int32_t b = 0; b < TLBench::kBlocksPerBatch; ++b)
            TLBench::WriteOutputs(*played, frames, 0.25f);
        const auto t3 = Clock::now();
        playedTime += t1 - t0;
        heldTime += t2 - t1;
        baselineTime += t3 - t2;
    }
    const double blocks = static_cast<double>(state.iterations()) * TLBench::kBlocksPerBatch;
    auto perBlock = [blocks](Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count() / blocks; };
    const double playedNs = perBlock(playedTime);
    const double heldNs = perBlock(heldTime);
    const double baselineNs = perBlock(baselineTime);
    state.counters["process_ns_per_block"] = playedNs;
    state.counters["held_ns_per_block"] = heldNs;
    state.counters["baseline_ns_per_block"] = baselineNs;
    state.counters["ns_per_note_event"] = (playedNs - heldNs) / 2.0;
    state.counters["ratio"] = baselineNs > 0 ? playedNs / baselineNs : 0.0;
    state.counters["core_percent_48k"] = playedNs * (48000.0 / frames) * 1e-7;
}
BENCHMARK(BM_VoiceControllerNoteEvents)->Apply(TLBench::BlockSizes)->Apply(WithMin);

// A master ("Polyphony/Voice" 4) and four voices in one Patch, the master's output 1 routed to
// every voice's input in the same block, a four-note chord held on the voices: per block the
// master forwards its input and renders its own voice, each voice scans its input for markers
// and renders. Beside it the write-only floor of all five instances' outputs.
void BM_VoiceControllerPolyMasterWithFourVoices(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int32_t frames = static_cast<int32_t>(state.range(0));
    auto module = TLHost::Module::load(TL_BUNDLE_PATH);
    std::vector<std::unique_ptr<TLHost::Instance>> instances;
    TLHost::Patch patch;
    for (int n = 0; n <= 4; ++n) {
        instances.push_back(std::make_unique<TLHost::Instance>(module, "TL Voice Controller"));
        TLHost::Instance& vc = *instances.back();
        vc.prepare();
        SetUpVoice(vc, 0, Envelopes::AtSustain);
        vc.setParamNormalized(110, n == 0 ? 0.5 : 1.0);                                 // "Master" / "Voice"
        vc.setParamNormalized(111, n == 0 ? 3.0 / 15.0 : static_cast<double>(n - 1) / 15.0); // 4 voices / voice n
        const size_t index = patch.add(vc);
        if (n > 0)
            patch.route(0, 0, index, 0);
    }
    TLHost::Instance& master = *instances.front();
    for (int16_t note : {48, 52, 55, 60})
        master.inputEvents().addNoteOn(0, 0, note, 1.0f);
    for (int b = 0; b < kSettleBlocks; ++b)
        patch.process(TLBench::kMaxBlock);

    Clock::duration processTime{}, baselineTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int32_t b = 0; b < TLBench::kBlocksPerBatch; ++b)
            patch.process(frames);
        const auto t1 = Clock::now();
        for (int32_t b = 0; b < TLBench::kBlocksPerBatch; ++b) {
            for (auto& vc : instances)
                TLBench::WriteOutputs(*vc, frames, 0.25f);
        }
        const auto t2 = Clock::now();
        processTime += t1 - t0;
        baselineTime += t2 - t1;
    }
    const double blocks = static_cast<double>(state.iterations()) * TLBench::kBlocksPerBatch;
    const double processNs = std::chrono::duration<double, std::nano>(processTime).count() / blocks;
    const double baselineNs = std::chrono::duration<double, std::nano>(baselineTime).count() / blocks;
    state.counters["process_ns_per_block"] = processNs;
    state.counters["baseline_ns_per_block"] = baselineNs;
    state.counters["ratio"] = baselineNs > 0 ? processNs / baselineNs : 0.0;
    state.counters["core_percent_48k"] = processNs * (48000.0 / frames) * 1e-7;
}
BENCHMARK(BM_VoiceControllerPolyMasterWithFourVoices)->Apply(TLBench::BlockSizes)->Apply(WithMin);

} // namespace

BENCHMARK_MAIN();
