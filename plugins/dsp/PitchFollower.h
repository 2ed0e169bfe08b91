#pragma once
// Follows an audio signal: its pitch from the spacing of upward zero crossings after a low-pass
// and a high-pass state-variable filter, its level from the peak amplitude between crossings, and
// two outputs mixed from the pitch's output value and an envelope that moves towards the level.
#include "plugins/dsp/CalibrationTable.h"

#include <cstdint>

namespace QndlTidelockGlobals {

enum FollowerSource : int { kFollowerBoth = 0, kFollowerLeft = 1, kFollowerRight = 2 };
enum FollowerPitchMode : int { kFollowerVoltsPerOctave = 0, kFollowerHzPerVolt = 1, kFollowerCalibrated = 2 };
enum FollowerScaleMode : int { kFollowerManualScale = 0, kFollowerHalvardScale = 1, kFollowerDunnetScale = 2 };

// Block-rate settings of the follower, made from the parameters at the sample rate.
struct FollowerSettings {
    float sampleRate = 48000.0f; // Hz
    float lowpassF = 0.0f;       // state-variable filter frequency coefficient
    float lowpassQ = 0.0f;       // its damping
    float highpassF = 0.0f;
    float highpassQ = 0.0f;
    float attack = 0.0f; // per-sample envelope coefficients
    float release = 0.0f;
    float gain = 1.0f; // linear envelope gain
    float gate = 0.0f; // levels below it give an envelope target of 0
    int source = kFollowerBoth;
    int32_t window = 960; // samples searched for a crossing
    int pitchMode = kFollowerVoltsPerOctave;
    float voltsPerOctave = 1.0f;
    float hzPerVolt = 1000.0f;
    int scaleMode = kFollowerManualScale;
    float manualScale = 10.0f;
    float zeroNote = 48.0f;  // MIDI note (fractional) of pitch value 0
    float pitchGain[2] = {}; // "Output Pitch L/R"
    float envGain[2] = {};   // "Output Env L/R"

    // f = 2 sin(min(pi max(cutoff, 0) / sampleRate, pi/4)), q = min(2/f - f/2, 1.8), worked out in
    // double precision.
    static void FilterCoefficients(float cutoff, float sampleRate, float& f, float& q);
    // expf(-1 / (ms x sampleRate x 0.001)).
    static float EnvelopeCoefficient(float ms, float sampleRate);
    // The crossing search window: 20 ms, at most 2047 samples.
    static int32_t Window(float sampleRate);
};

class PitchFollower {
public:
    static constexpr uint32_t kRingFrames = 4096;
    static constexpr int32_t kMaxWindow = 2047;

    PitchFollower() { Reset(); }
    // Filters, envelope and detection back to the start: the first slice detects at once and the
    // detector has no crossing to measure from.
    void Reset();

    // One slice: left and right in, the two raw outputs out (before smoothing). filtered holds at
    // least frames samples of scratch. Bad input samples read as BoundedSample does. out may be
    // in.
    void Process(const float* left, const float* right, float* filtered, float* outL, float* outR, uint32_t frames,
                 const FollowerSettings& settings, const CalibrationTable& table);

    float Frequency() const { return m_frequency; } // Hz of the last measured period
    float PitchValue() const { return m_pitchValue; }
    float OutputValue() const { return m_outputValue; }
    float Level() const { return m_level; } // envelope level before the gate, 0..1
    float EnvelopeOutput() const { return m_envelope; }
    bool NoPitch() const { return m_noPitch; }
    // The last calibration lookup (note clamped to 0..127, its value); false when none yet.
    bool Marker(float& note, float& value) const {
        note = m_markerNote;
        value = m_markerValue;
        return m_marked;
    }

private:
    struct Frame {
        float left;
        float right;
        float filtered;
    };
    struct Svf {
        float low;
        float band;
    };

    // Searches the last window for the first upward crossing; sets the envelope target, and the
    // pitch when the window started at the previous crossing.
    void Detect(const FollowerSettings& s, const CalibrationTable& table);
    void SetPitch(const FollowerSettings& s, const CalibrationTable& table);

    Svf m_lowpass;
    Svf m_highpass;
    Frame m_ring[kRingFrames];
    uint32_t m_write;    // next ring frame, kept within the ring
    int32_t m_countdown; // samples until the next detection
    float m_lastPeriod;  // samples
    float m_lastFrac;    // fraction of a sample before the last crossing's frame
    bool m_aligned;      // the next window starts at a crossing, so it can measure a period
    bool m_noPitch;
    float m_level;
    float m_target;
    float m_envelope;
    float m_frequency;
    float m_pitchValue;
    float m_outputValue;
    bool m_marked;
    float m_markerNote;
    float m_markerValue;
};

} // namespace QndlTidelockGlobals
