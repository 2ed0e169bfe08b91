#pragma once
// The offline render loop: cuts a render of a given length into blocks, hands each block the
// events and parameter points that fall into it (sample offsets counted from the block's
// start), a ProcessContext from a steady Transport and the input signals, and collects every
// output channel. Everything the loop needs is made before the first block, so the loop itself
// allocates nothing.
#include <cstdint>
#include <functional>
#include <vector>

#include "host/TimedEvent.h"
#include "host/Transport.h"

namespace TLHost {

class Instance;

struct RenderSettings {
    double sampleRate = 48000.0; // Hz
    int32_t blockSize = 512;     // samples per process call (the last block may be shorter)
    int64_t lengthSamples = 96000;
    Transport transport;   // tempo, play state, time signature, start position
    bool realtime = false; // process mode: kRealtime or kOffline
    // Also set each block's last point of every parameter queue on the edit controller
    // (setParamNormalized) just before that block's process call, as a DAW keeps its controller
    // in step with automation. Plug-ins that read parameters at block rate from the controller
    // see the change in the block that carries it.
    bool mirrorToController = true;
};

struct RenderJob {
    RenderSettings settings;
    // Any order; sorted by position (stable) before rendering. Events before 0 are given at 0,
    // events at or beyond the length are not given. ControlChange, ChannelPressure and PitchBend
    // become parameter points through the plug-in's IMidiMapping; unmapped ones are dropped.
    std::vector<TimedEvent> events;
    std::vector<TimedParamChange> parameterChanges; // same placement rules as events
    // One signal per input channel, flattened over the input buses; missing channels and
    // samples beyond a signal's end are silence.
    std::vector<std::vector<float>> inputs;
};

// Called after every block with the samples rendered so far; answering false cancels the
// render (Renderer::render then throws Error "render cancelled").
using RenderProgress = std::function<bool(int64_t done, int64_t total)>;

class Renderer {
public:
    explicit Renderer(Instance& instance) : m_instance(instance) {}

    // Prepares the instance for the settings (Instance::prepare, unless it is already
    // processing with exactly this sample rate, maximum block size and mode), renders, and
    // returns one signal of lengthSamples per output channel, flattened over the output buses.
    // The instance stays processing afterwards. Throws Error on bad settings, more events or
    // points in one block than the instance's lists hold, or a process call that does not
    // answer kResultOk.
    std::vector<std::vector<float>> render(const RenderJob& job, const RenderProgress& progress = {});

    // Statistics of the last render.
    int64_t blocksRendered() const { return m_blocks; }
    int64_t eventsDropped() const { return m_dropped; }

private:
    Instance& m_instance;
    int64_t m_blocks = 0;
    int64_t m_dropped = 0;
};

} // namespace TLHost
