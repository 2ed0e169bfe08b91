/*
 * Copies the plug-in's current parameter values into the VoiceSettings record the voice kernel
 * works from. Voltages, times and depths pass through unchanged, switches become bools, and
 * choices become bounded integers through IndexValue. ReadVoiceSettings keeps nothing between
 * calls, so each call refreshes the fields it sets, and it finishes by deriving timings from them.
 */
#include "plugins/VoiceController/ReadVoiceSettings.h"

#include "plugins/VoiceController/VoiceControllerParameters.h"

#include "runtime/au/QndlAuBase.h"

#include <cmath>

namespace QndlTidelockVoiceController {

int IndexValue(float plain, int lo, int hi) {
    // Written as a negated >= because comparisons with NaN are false; a plain "<" would let NaN
    // through to lround.
    if (!(plain >= static_cast<float>(lo)))
        return lo;
    // Both bounds are tested before rounding, so the conversion to int only sees values inside the
    // range. With 0..2, 1.4 gives 1, 1.5 gives 2 and 7 gives 2.
    if (plain >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(std::lround(plain));
}

void ReadVoiceSettings(const QndlAuBase& plugin, float sampleRate, VoiceSettings& s) {
    auto get = [&plugin](int id) { return plugin.GetParameter(id); };
    auto on = [&plugin](int id) { return plugin.GetParameter(id) >= 0.5f; };

    // A zero, negative or NaN rate falls back to 48000.
    s.sampleRate = sampleRate > 0.0f ? sampleRate : 48000.0f;
    s.gateClosed = get(kGateClosedVoltage);
    s.gateOpen = get(kGateOpenVoltage);
    s.triggerOff = get(kTriggerOffVoltage);
    s.triggerOn = get(kTriggerOnVoltage);
    s.overridePitch = on(kOverridePitch);
    s.pitchOverride = get(kPitch);
    s.overrideGate = on(kOverrideGate);
    s.gateOverride = get(kGate);
    s.wheelRange = get(kPitchWheelRange);
    s.detune = get(kDetune);
    s.lfoDepth = get(kPitchLFODepth);
    s.lfoSpeed = get(kPitchLFOSpeed);
    s.randomTuning = get(kRandomTuning);
    s.transpose = get(kTranspose);
    for (int n = 0; n < kEnvelopeCount; ++n)
        s.envelopes[n] =
            QndlTidelockGlobals::ReadEnvelopeParameters(QndlTidelockGlobals::kVoiceControllerEnvelopeLayout, n, get);
    for (int n = 0; n < kOutputCount; ++n) {
        for (int k = 0; k < kSignalCount; ++k)
            s.matrix[n][k] = get(MatrixParameter(n, k));
        s.smoothingMs[n] = get(kFirstOutputSmoothing + n);
    }
    s.velocityMin = get(kVelocityMinVoltage);
    s.velocityMax = get(kVelocityMaxVoltage);
    s.priority = IndexValue(get(kNotePriority), 0, 2);
    s.retrigger = IndexValue(get(kRetriggerMode), 0, 1);
    s.polyMode = IndexValue(get(kPolyMode), 0, 2);
    s.polyphony = IndexValue(get(kPolyphonyVoice), 1, 16);
    s.glideMode = IndexValue(get(kPortamentoMode), 0, 4);
    s.glideTime = get(kPortamentoTime);
    s.glideShape = get(kPortamentoShape);
    s.scalaEnabled = on(kEnableScalaTuning);
    s.hardware.mode = IndexValue(get(kHardwareMode), kHardwareNone, kHardwareFenrow);
    for (int b = 0; b < kBipolarOutputs; ++b)
        s.hardware.bipolar[b] = on(kFirstBipolar + b);
    s.hardware.layout = QndlTidelockExpander::LayoutFromIndex(IndexValue(get(kTargetHardware), 0, 1));
    // Bounded by the frame size here, not by the parameter's own maximum.
    s.hardware.targetSlot = IndexValue(get(kTargetChannel), 0, QndlTidelockExpander::kFrameBytes - 1);
    s.hardware.scale = QndlTidelockExpander::CategoryScale(IndexValue(get(kInterfaceCategory), 0, 1));

    s.triggerLengthMs = get(kTriggerLength);
    // Must stay last: it is given only s, so it can rely only on fields already filled above.
    DeriveVoiceTimings(s);
}

} // namespace QndlTidelockVoiceController
