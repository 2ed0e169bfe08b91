/*
 * Renders one slice of a glide at a time, carrying the position between calls in GlideState, and
 * reports a constant slice instead of filling the buffer.
 */
#include "plugins/VoiceController/Glide.h"

#include <cstring>

namespace QndlTidelockVoiceController {

namespace {

// Compares bit patterns, so identical NaNs match, where == would never call them settled.
bool SameBits(float a, float b) {
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

} // namespace

bool RenderExponentialGlide(GlideState& glide, float target, float coefficient, float* out, uint32_t frames) {
    float g = glide.value;
    if (SameBits((g - target) * coefficient + target, g))
        return true;
    for (uint32_t i = 0; i < frames; ++i) {
        g = (g - target) * coefficient + target;
        out[i] = g;
    }
    glide.value = g;
    return false;
}

bool RenderConstantTimeGlide(GlideState& glide, float target, float step, float shape, float* out, uint32_t frames) {
    // A glide time set to 0 in mid-glide ends the glide at once and keeps the division below away
    // from a zero length.
    if (glide.length == 0)
        glide.left = 0;
    const uint32_t ramp = glide.left < frames ? glide.left : frames;
    if (ramp == 0) {
        if (frames > 0)
            glide.value = target;
        return true;
    }
    const float span = glide.start - target;
    // Taken afresh from the sample count, so rounding in x does not build up across slices. With
    // length 4, start 1, target 0 and shape 0 the samples are 1, 0.75, 0.5, 0.25, then 0.
    float x = static_cast<float>(glide.left) / static_cast<float>(glide.length);
    float g = glide.value;
    for (uint32_t i = 0; i < ramp; ++i) {
        g = target + (1.0f - shape) * span * x + shape * span * x * x;
        out[i] = g;
        x -= step;
    }
    glide.value = g;
    glide.left -= ramp;
    for (uint32_t i = ramp; i < frames; ++i)
        out[i] = target;
    if (ramp < frames)
        glide.value = target;
    return false;
}

} // namespace QndlTidelockVoiceController
