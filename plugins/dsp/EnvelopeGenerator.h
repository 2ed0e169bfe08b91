#pragma once

#include <atomic>
#include <cstdint>

#include "plugins/dsp/EnvelopeParameters.h"
#include "plugins/dsp/EnvelopeStage.h"

namespace QndlTidelockGlobals {

// Stage numbers; the envelope counts down through them.
enum EnvStageNumber : int32_t {
    kEnvStageIdle = 0,
    kEnvStageR2 = 1,
    kEnvStageR1 = 2,
    kEnvStageSustain = 3,
    kEnvStageA3 = 4,
    kEnvStageA2 = 5,
    kEnvStageA1 = 6,
    kEnvStageCount = 7,
};

// Position of the envelope display's marker: x the elapsed share of the envelope, y the level.
struct EnvelopeMarker {
    float x;
    float y;
};

// The seven-stage envelope (A1, A2, A3, sustain, R1, R2, idle) of the Voice Controller and the
// Trigger. Runs on the audio thread; other instances' audio threads may read the stage number.
class EnvelopeGenerator {
public:
    EnvelopeGenerator();

    // Starts A1 with a velocity 0..1: from 0 with "Reset To Zero", else from the current level
    // with the attack shortened to the share still to go.
    void StartNote(const EnvelopeParameters& p, float velocity, float sampleRate);

    // Starts R1 from the current level.
    void Release(const EnvelopeParameters& p, float sampleRate);

    // Per slice, before Render: the sustain level follows its parameter; idle holds 0.
    void Precompute(const EnvelopeParameters& p);

    // Writes the next `frames` levels.
    void Render(float* out, uint32_t frames);

    // Idle or sustain: Render would write Level() to every sample and change nothing.
    bool HoldsLevel() const { return Holds(StageNumber()); }

    // Renders count (at most kMaxSideBySide) envelopes over the same frames, each exactly as its
    // own Render would, with their per-sample steps side by side while every one of them is
    // inside a segment, so that their chains of dependent steps overlap.
    static constexpr int kMaxSideBySide = 4;
    static void RenderSideBySide(EnvelopeGenerator* const envelopes[], float* const outs[], int count, uint32_t frames);

    // Display marker; {0, 0} when idle.
    EnvelopeMarker Marker(const EnvelopeParameters& p, float sampleRate) const;

    // Idle at level 0 (the plug-ins' reset commands).
    void Reset();

    // Written by the owner's audio thread; read by other instances' audio threads.
    int32_t StageNumber() const { return stage_.load(std::memory_order_relaxed); }
    float Level() const { return level_; }
    float VelocityFactor() const { return velocityFactor_; }
    const Stage& StageRecord(int32_t stage) const { return stages_[stage]; }

private:
    static bool Holds(int32_t stage) { return stage == kEnvStageIdle || stage == kEnvStageSustain; }
    void SetStage(int32_t stage) { stage_.store(stage, std::memory_order_relaxed); }

    std::atomic<int32_t> stage_{kEnvStageIdle};
    int32_t sustainStage_ = kEnvStageSustain;
    float level_ = 0.0f;
    float velocityFactor_ = 0.0f;
    Stage stages_[kEnvStageCount];
    ExponentialCurveCache curves_[kEnvStageCount]; // per stage, the curve of its last set-up
};

// All of an owner's envelopes at once.
void StartNoteTriggerEnvs(EnvelopeGenerator* envelopes, const EnvelopeParameters* parameters, int count, float velocity,
                          float sampleRate);
void TriggerEnvRelease(EnvelopeGenerator* envelopes, const EnvelopeParameters* parameters, int count, float sampleRate);

} // namespace QndlTidelockGlobals
