#pragma once
// The Voice Controller's parameters in plain units, with the values derived from them and the
// sample rate: what the voice kernel runs on. Filled once per block on the audio thread.
#include "plugins/VoiceController/HardwareEncoding.h"
#include "plugins/VoiceController/VoiceControllerIds.h"
#include "plugins/dsp/EnvelopeParameters.h"

#include <cstdint>

namespace QndlTidelockVoiceController {

struct VoiceSettings {
    float sampleRate = 48000.0f; // Hz
    float gateClosed = 0.0f;     // output values
    float gateOpen = 1.0f;
    float triggerOff = 0.0f;
    float triggerOn = 1.0f;
    bool overridePitch = false;
    float pitchOverride = 64.0f; // notes
    bool overrideGate = false;
    float gateOverride = 0.0f;
    float wheelRange = 2.0f;   // semitones
    float detune = 0.0f;       // cents
    float lfoDepth = 0.0f;     // cents
    float lfoSpeed = 5.0f;     // Hz
    float randomTuning = 0.0f; // cents
    float transpose = 0.0f;    // semitones
    QndlTidelockGlobals::EnvelopeParameters envelopes[kEnvelopeCount] = {};
    float matrix[kOutputCount][kSignalCount] = {};
    float smoothingMs[kOutputCount] = {};
    float velocityMin = -1.0f;
    float velocityMax = 1.0f;
    int priority = kPriorityNewest;
    int retrigger = kRetrigOn;
    int polyMode = kPolyOff;
    int polyphony = 1;
    int glideMode = kGlideOff;
    float glideTime = 0.1f;       // seconds
    float glideShape = 0.0f;      // 0..1
    float triggerLengthMs = 0.2f; // ms
    bool scalaEnabled = false;
    HardwareSettings hardware;

    // Derived by DeriveVoiceTimings.
    uint32_t triggerSamples = 1;   // trigger pulse length, at least one sample
    uint32_t ctGlideLength = 0;    // constant-time glide length D (samples)
    float glideCoefficient = 0.0f; // per-sample factor of the exponential glide
};

// The sample counts and the glide coefficient from sampleRate, triggerLengthMs and glideTime.
void DeriveVoiceTimings(VoiceSettings& settings);

} // namespace QndlTidelockVoiceController
