#pragma once
// The six-by-eight output matrix: each output is a constant part plus the per-sample signals
// whose coefficients are large enough to matter.
#include <cstdint>

namespace QndlTidelockVoiceController {

// Coefficients of magnitude at or below this add nothing per sample.
constexpr float kMatrixThreshold = 0.001f;

struct MatrixPart {
    float coefficient;
    const float* signal;
};

// The per-sample signals of one slice; glide is used only while gliding.
struct MatrixSignals {
    float pitch;           // target value v
    float gate;            // gate value G
    float velocity;        // velocity value V
    bool gliding;
    const float* glide;
    const float* envelopes[3];
    const float* trigger;
};

// Constant part: Offset + Gate x G + Velocity x V, plus Pitch x v when not gliding.
float MatrixConstant(const float* coefficients, const MatrixSignals& signals);

// The per-sample parts in their fixed order (pitch glide, Env1..3, trigger); returns the count.
int MatrixParts(const float* coefficients, const MatrixSignals& signals, MatrixPart parts[5]);

// out = first part + k, then each further part added in order; k alone with no part.
void MixMatrixOutput(float constant, const MatrixPart* parts, int count, float* out, uint32_t frames);

} // namespace QndlTidelockVoiceController
