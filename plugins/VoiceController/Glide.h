#pragma once
// Portamento kernels: the glide value moves towards the target output value v sample by sample.
#include <cstdint>

namespace QndlTidelockVoiceController {

// Glide state kept across slices. Audio thread only.
struct GlideState {
    float value = 0.0f;  // current glide value (output value)
    uint32_t length = 0; // constant-time glide length D (samples)
    uint32_t left = 0;   // samples left R of the constant-time glide
    float start = 0.0f;  // constant-time start value e
};

// Both kernels return true, writing nothing, when every sample of the slice would be the same
// value; glide.value then holds it.

// Exponential approach: g = (g - v) * c + v per sample. Once one step leaves g exactly where it
// was, every later step does too: the glide has settled for good on that value.
bool RenderExponentialGlide(GlideState& glide, float target, float coefficient, float* out, uint32_t frames);

// Constant time: for the first min(frames, R) samples g = v + (1 - s)(e - v)x + s(e - v)x^2 with
// x = R/D falling by step = 1/D per sample; then v. shape s is 0 (straight) .. 1 (parabola).
bool RenderConstantTimeGlide(GlideState& glide, float target, float step, float shape, float* out, uint32_t frames);

} // namespace QndlTidelockVoiceController
