#include "plugins/StepLFO/StepKernel.h"

#include "plugins/dsp/FiniteSample.h"
#include "plugins/dsp/Noise.h"
#include "plugins/dsp/RelaxedAccess.h"
#include "plugins/dsp/TempoPeriod.h"

#include <cmath>

using namespace QndlTidelockGlobals;

namespace QndlTidelockStepLFO {

namespace {
// A live value as the kernel reads it: the editor writes these directly, so anything not finite
// plays as 0.
float LiveValue(const float* steps, int32_t index) { return FiniteOrZero(RelaxedLoad(steps[index])); }
} // namespace

int32_t StepOfPhase(const StepSettings& s, double phase, float& position) {
    float d = s.warp(static_cast<float>(phase));
    if (d >= 1.0f)
        d -= 1.0f;
    position = d * static_cast<float>(s.stepCount);
    int32_t k = position > 0.0f ? static_cast<int32_t>(position) : 0;
    if (k >= s.stepCount)
        k = s.stepCount - 1;
    return k;
}

double NextStepPhase(double phase, int32_t stepCount) {
    const float count = static_cast<float>(stepCount);
    const float position = static_cast<float>(Fraction(phase)) * count;
    int32_t next = (position > 0.0f ? static_cast<int32_t>(position) : 0) + 1;
    if (next >= stepCount)
        return 0.0;
    const float boundary = static_cast<float>(next);
    float p = static_cast<float>(static_cast<double>(next) / static_cast<double>(stepCount));
    while (p * count < boundary)
        p = std::nextafter(p, 1.0f);
    return p;
}

void RegisterStep(const StepSettings& s, StepState& state, float* steps, const float* weights, int32_t k) {
    const float z = NoiseNext(state.noise);
    uint64_t bits = RotateRegister(state.registerBits, s.random.length, s.random.rotateLeft, z > s.random.randomness);
    // The display's last edit holds until it sends "none" (mouse released).
    bits = ApplyRegisterEdit(bits, state.editBit, state.editOp);
    state.registerBits = bits;
    int32_t target = k;
    if (s.setNext)
        target = k + 1 < s.stepCount ? k + 1 : 0;
    RelaxedStore(steps[s.startStep + target], RegisterValue(bits, s.random, weights));
}

float StepSample(const StepSettings& s, StepState& state, float* steps, const float* weights, float rate, float x) {
    const double increment = state.increment * static_cast<double>(rate);
    float position = 0.0f;
    int32_t k = StepOfPhase(s, state.phase, position);
    int32_t step = s.startStep + k;
    if (step != state.currentStep) {
        if (s.randomEnabled)
            RegisterStep(s, state, steps, weights, k);
        state.currentStep = step;
        if (IsTriggerMode(s.syncMode)) {
            // Back to where the channel was, wrapped (never negative, so the last step of the cycle
            // holds too), and stopped there until the next trigger. The step it falls in is
            // the one being played: no second step change, no second register rotation.
            state.phase = Fraction(state.phase - increment);
            state.increment = 0.0;
            k = StepOfPhase(s, state.phase, position);
            step = s.startStep + k;
            state.currentStep = step;
        } else if (state.resetPending) {
            state.resetPending = false;
            state.transportOffset = state.pendingOffset;
            state.phase = state.pendingPhase;
            k = StepOfPhase(s, state.phase, position);
            step = s.startStep + k;
            if (step != state.currentStep) {
                if (s.randomEnabled)
                    RegisterStep(s, state, steps, weights, k);
                state.currentStep = step;
            }
        }
    }

    const float within = position - static_cast<float>(k);
    float v = LiveValue(steps, step);
    if (s.linear) {
        const int32_t next = k + 1 < s.stepCount ? k + 1 : 0;
        v = v + (LiveValue(steps, s.startStep + next) - v) * within;
    }
    if (!s.bipolar && v < 0.0f)
        v = 0.0f;
    if (s.gateLength < within)
        v = 0.0f;
    const float y = (x * s.productWeight + s.constantWeight) * (v * s.multiplier + s.offset) + x * s.inputWeight;

    const double advance = state.increment * static_cast<double>(rate);
    const double b = state.phase + advance - 1.0;
    state.phase = b >= 0.0 ? b : state.phase + advance;
    if (state.phase >= 1.0)
        state.phase -= std::floor(state.phase); // a cycle or more per sample
    state.position = position;
    return y;
}

} // namespace QndlTidelockStepLFO
