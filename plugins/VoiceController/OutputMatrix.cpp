/*
 * Turns one output's eight matrix coefficients into a slice of that output. RouteOutput() splits
 * them into constant factors and a short list of per-sample parts, and MixMatrixOutput() applies
 * that routing to the slice's signals. MatrixConstant() supplies the sum it starts from, which
 * loses the pitch term while gliding. The mixer either hands back a single value or fills the
 * buffer, and its answer tells the caller which.
 */
#include "plugins/VoiceController/OutputMatrix.h"

#include "plugins/VoiceController/VoiceControllerIds.h"

#include <cmath>

namespace QndlTidelockVoiceController {

namespace {

constexpr int kPerSampleSignals[4] = {kSignalEnv1, kSignalEnv2, kSignalEnv3, kSignalTrigger};

struct Part {
    float coefficient;
    const SliceSignal* signal;
};

const SliceSignal* SignalOf(int signal, const MatrixSignals& s) {
    switch (signal) {
    case kSignalEnv1: return &s.envelopes[0];
    case kSignalEnv2: return &s.envelopes[1];
    case kSignalEnv3: return &s.envelopes[2];
    default: return &s.trigger;
    }
}

} // namespace

OutputRouting RouteOutput(const float* c) {
    OutputRouting r;
    r.offset = c[kSignalOffset];
    r.pitch = c[kSignalPitch];
    r.gate = c[kSignalGate];
    r.velocity = c[kSignalVelocity];
    r.glidePart = std::fabs(c[kSignalPitch]) > kMatrixThreshold;
    for (int signal : kPerSampleSignals) {
        if (std::fabs(c[signal]) > kMatrixThreshold) {
            r.signals[r.count] = signal;
            r.coefficients[r.count] = c[signal];
            ++r.count;
        }
    }
    return r;
}

float MatrixConstant(const OutputRouting& r, const MatrixSignals& s) {
    float k = r.offset + r.gate * s.gate + r.velocity * s.velocity;
    // Adding v while gliding as well would count pitch twice, here and through the glide part.
    if (!s.gliding)
        k += r.pitch * s.pitch;
    return k;
}

bool MixMatrixOutput(const OutputRouting& r, const MatrixSignals& s, float* out, uint32_t frames, float& value) {
    // Room for the glide and the four signals a routing can list.
    Part parts[5];
    int count = 0;
    if (s.gliding && r.glidePart)
        parts[count++] = {r.pitch, &s.glide};
    for (int p = 0; p < r.count; ++p)
        parts[count++] = {r.coefficients[p], SignalOf(r.signals[p], s)};

    // Leading parts that hold one value sum to one value, in the same order and with the same
    // operands as per sample.
    float lead = MatrixConstant(r, s);
    int p = 0;
    // Stops at the first varying part even if later ones hold: float addition depends on order, so
    // pulling a later constant forward could change the rounding.
    for (; p < count && parts[p].signal->Holds(); ++p) {
        const float term = parts[p].coefficient * parts[p].signal->value;
        lead = p == 0 ? term + lead : lead + term;
    }
    if (p == count) {
        value = lead;
        return true;
    }
    {
        // The first varying part assigns and the later ones add, so out may contain anything on
        // entry.
        const float c = parts[p].coefficient;
        const float* signal = parts[p].signal->samples;
        if (p == 0) {
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = c * signal[i] + lead;
        } else {
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = lead + c * signal[i];
        }
    }
    for (++p; p < count; ++p) {
        const float c = parts[p].coefficient;
        if (parts[p].signal->Holds()) {
            const float term = c * parts[p].signal->value;
            for (uint32_t i = 0; i < frames; ++i)
                out[i] += term;
        } else {
            const float* signal = parts[p].signal->samples;
            for (uint32_t i = 0; i < frames; ++i)
                out[i] += c * signal[i];
        }
    }
    return false;
}

} // namespace QndlTidelockVoiceController
