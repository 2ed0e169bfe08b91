#pragma once
// The six-by-eight output matrix: each output is a constant part plus the per-sample signals
// whose coefficients are large enough to matter. Which signals those are follows from the
// coefficients alone, so it is worked out when the settings change rather than per slice.
#include "plugins/VoiceController/SliceSignal.h"

#include <cstdint>

namespace QndlTidelockVoiceController {

// Coefficients of magnitude at or below this add nothing per sample.
constexpr float kMatrixThreshold = 0.001f;

// The per-sample signals of one slice; glide is used only while gliding.
struct MatrixSignals {
    float pitch;    // target value v
    float gate;     // gate value G
    float velocity; // velocity value V
    bool gliding;
    SliceSignal glide;
    SliceSignal envelopes[3];
    SliceSignal trigger;
};

// One output's coefficients and the per-sample parts they call for.
struct OutputRouting {
    float offset = 0.0f;
    float pitch = 0.0f;
    float gate = 0.0f;
    float velocity = 0.0f;
    bool glidePart = false; // the pitch coefficient takes the glide per sample while gliding
    int count = 0;          // parts among Env1, Env2, Env3 and trigger, in that order
    int signals[4] = {};    // kSignalEnv1 .. kSignalTrigger
    float coefficients[4] = {};
};

// The routing of one output's eight coefficients (kSignalOffset .. kSignalVelocity).
OutputRouting RouteOutput(const float* coefficients);

// Constant part: Offset + Gate x G + Velocity x V, plus Pitch x v when not gliding.
float MatrixConstant(const OutputRouting& routing, const MatrixSignals& signals);

// One output of one slice. The per-sample parts in their fixed order (pitch glide, Env1..3,
// trigger): out = first part + k, then each further part added in order; k alone with no part.
// When no part varies within the slice every sample is the same: that value is returned in
// `value` and the answer is true, with nothing written to out.
bool MixMatrixOutput(const OutputRouting& routing, const MatrixSignals& signals, float* out, uint32_t frames,
                     float& value);

} // namespace QndlTidelockVoiceController
