#pragma once
// One Step LFO channel's per-sample playback: the warped phase picks a step of the cycle, whose
// live value is played stepped or gliding to the next, gated, scaled and combined with the
// input; a step change may first run the random register and, in the trigger modes, stop the
// channel at the end of the step it played. Plain signal code; settings made at block rate.
#include "plugins/StepLFO/StepLFOParameters.h"
#include "plugins/dsp/AsymmetryWarp.h"
#include "plugins/dsp/RandomRegister.h"

#include <cstdint>

namespace QndlTidelockStepLFO {

struct StepSettings {
    int32_t startStep = 0; // 0-based first step of the cycle
    int32_t stepCount = 1; // steps in the cycle, 1..96
    int32_t syncMode = kSyncTransport;
    double tempoIncrement = 0.0; // cycles per sample of this block's frequency
    float offset = 0.0f;
    float multiplier = 0.0f;
    bool bipolar = true;
    bool linear = false;
    QndlTidelockGlobals::AsymmetryWarp warp;
    float inputWeight = 1.0f;    // input added
    float constantWeight = 1.0f; // level alone
    float productWeight = 0.0f;  // level as a gain on the input
    float gateLength = 1.0f;     // share of each step that sounds, 0..1
    bool randomEnabled = false;
    bool setNext = false;
    QndlTidelockGlobals::RegisterSettings random;
};

// What runs on from block to block.
struct StepState {
    double phase = 0.0;           // cycles
    double increment = 0.0;       // cycles per sample the channel runs at (0 while a trigger mode holds)
    double transportOffset = 0.0; // cycles added to the transport-locked phase
    float position = 0.0f;        // steps into the cycle of the last sample worked
    int32_t currentStep = 0;      // 0..95, the step being played
    bool resetPending = false;
    double pendingPhase = 0.0;
    double pendingOffset = 0.0;
    uint64_t registerBits = 0;
    uint32_t noise = 0;
    int32_t editChannel = 0;
    uint8_t editBit = 0;
    int32_t editOp = 0;
};

inline bool IsTriggerMode(int32_t syncMode) { return syncMode == kSyncTrigFree || syncMode == kSyncTrigTempo; }

// The step within the cycle (0..stepCount - 1) that a phase in [0, 1) plays, and its position in
// steps.
int32_t StepOfPhase(const StepSettings& s, double phase, float& position);

// Where a trigger moves a channel at phase: the start of the step after the one the phase lies in
// (the first after the last), as the smallest phase in single precision from which the kernel's
// step arithmetic finds that step (the quotient itself may fall just inside the step before).
double NextStepPhase(double phase, int32_t stepCount);

// The raw output for a bounded input sample x, then the advance by increment x rate. steps: the
// channel's 96 live step values (the register writes into them); weights: its 24 DAC weights.
float StepSample(const StepSettings& s, StepState& state, float* steps, const float* weights, float rate, float x);

// The register's rotation at a step change into cycle step k, with its value written into that
// step (or the next one of the cycle with "Random Set Next").
void RegisterStep(const StepSettings& s, StepState& state, float* steps, const float* weights, int32_t k);

} // namespace QndlTidelockStepLFO
