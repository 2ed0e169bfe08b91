/*
 * Follows the pitch and level of a stereo input and writes a mix of both to each output. Process
 * filters the whole slice first, then alternates Detect with runs of output. Detect searches the
 * ring's latest window for an upward zero crossing, sets the envelope target and pitch value, and
 * counts down to its next run. Until then the samples glide towards the target, hold the pitch and
 * refill the ring.
 */
#include "plugins/dsp/PitchFollower.h"

#include "plugins/dsp/FiniteSample.h"

#include <cmath>

namespace QndlTidelockGlobals {

namespace {
constexpr uint32_t kRingMask = PitchFollower::kRingFrames - 1;
constexpr float kHalvardScale = 0.1882353f; // 48/255
constexpr float kDunnetScale = 0.18754579f; // 768/4095
// Being positive, it keeps the window's first frame from counting as a crossing, so index 0 can
// mean none found.
constexpr float kNoPrevious = 1000000.0f;   // stands before the window's first frame
} // namespace

void FollowerSettings::FilterCoefficients(float cutoff, float sampleRate, float& f, float& q) {
    const double pi = 3.14159265358979323846;
    const double c = cutoff > 0.0f ? static_cast<double>(cutoff) : 0.0;
    const double rate = sampleRate > 0.0f ? static_cast<double>(sampleRate) : 48000.0;
    // The angle stops at pi / 4, a quarter of the sample rate: from 12000 Hz up at 48000 Hz, f
    // stays at 1.414 and q at 0.707.
    double angle = pi * c / rate;
    if (angle > pi / 4.0)
        angle = pi / 4.0;
    const double fd = 2.0 * std::sin(angle);
    double qd = fd > 0.0 ? 2.0 / fd - fd / 2.0 : 1.8;
    if (qd > 1.8)
        qd = 1.8;
    f = static_cast<float>(fd);
    q = static_cast<float>(qd);
}

float FollowerSettings::EnvelopeCoefficient(float ms, float sampleRate) {
    const float samples = ms * sampleRate * 0.001f;
    // 10 ms at 48000 Hz is 480 samples and gives about 0.9979; a coefficient of 0 makes the
    // envelope jump straight to its target.
    return samples > 0.0f ? std::exp(-1.0f / samples) : 0.0f;
}

int32_t FollowerSettings::Window(float sampleRate) {
    const float samples = sampleRate * 0.02f;
    // The negated test also sends NaN to 2, the fewest frames that can show a crossing. The upper
    // limit is tested before the cast so the conversion cannot overflow.
    if (!(samples >= 2.0f))
        return 2;
    return samples >= static_cast<float>(PitchFollower::kMaxWindow) ? PitchFollower::kMaxWindow
                                                                    : static_cast<int32_t>(samples);
}

void PitchFollower::Reset() {
    m_lowpass = {0.0f, 0.0f};
    m_highpass = {0.0f, 0.0f};
    for (Frame& frame : m_ring)
        frame = {0.0f, 0.0f, 0.0f};
    m_write = 0;
    m_countdown = 0;
    // The first Detect sees an empty ring and waits this long, so the next search has a full
    // window of real input.
    m_lastPeriod = static_cast<float>(kMaxWindow);
    m_lastFrac = 0.0f;
    m_aligned = false;
    m_noPitch = true;
    m_level = 0.0f;
    m_target = 0.0f;
    m_envelope = 0.0f;
    m_frequency = 0.0f;
    m_pitchValue = 0.0f;
    m_outputValue = 0.0f;
    m_marked = false;
    m_markerNote = 0.0f;
    m_markerValue = 0.0f;
}

void PitchFollower::Process(const float* left, const float* right, float* filtered, float* outL, float* outR,
                            uint32_t frames, const FollowerSettings& s, const CalibrationTable& table) {
    const float useLeft = s.source == kFollowerRight ? 0.0f : 1.0f;
    const float useRight = s.source == kFollowerLeft ? 0.0f : 1.0f;
    {
        Svf a = m_lowpass;
        Svf b = m_highpass;
        for (uint32_t i = 0; i < frames; ++i) {
            const float x = BoundedSample(left[i]) * useLeft + BoundedSample(right[i]) * useRight;
            a.low += s.lowpassF * a.band;
            const float highA = x - a.low - s.lowpassQ * a.band;
            a.band += s.lowpassF * highA;
            b.low += s.highpassF * b.band;
            const float highB = a.low - b.low - s.highpassQ * b.band;
            b.band += s.highpassF * highB;
            filtered[i] = BoundedSample(highB);
        }
        // A filter pushed past the float range by held extreme inputs starts again from rest.
        if (!std::isfinite(a.low + a.band + b.low + b.band)) {
            a = {0.0f, 0.0f};
            b = {0.0f, 0.0f};
        }
        m_lowpass = a;
        m_highpass = b;
    }

    uint32_t done = 0;
    // Detect leaves a countdown of at least 1, so the loop always advances. Testing it before the
    // exit serves a countdown that ends on the slice's last frame within this call.
    for (;;) {
        if (m_countdown <= 0)
            Detect(s, table);
        if (done == frames)
            break;
        const uint32_t remaining = frames - done;
        const uint32_t m =
            static_cast<uint32_t>(m_countdown) < remaining ? static_cast<uint32_t>(m_countdown) : remaining;
        const float target = m_target;
        const float k = target > m_envelope ? s.attack : s.release;
        const float pitch = m_outputValue;
        float e = m_envelope;
        uint32_t w = m_write;
        for (uint32_t i = done; i < done + m; ++i) {
            e = (e - target) * k + target;
            // Each frame's inputs are read before its outputs are written, so outL and outR may be
            // the input buffers, but filtered may not.
            m_ring[w] = {BoundedSample(left[i]), BoundedSample(right[i]), filtered[i]};
            w = (w + 1) & kRingMask;
            outL[i] = e * s.envGain[0] + pitch * s.pitchGain[0];
            outR[i] = e * s.envGain[1] + pitch * s.pitchGain[1];
        }
        m_envelope = e;
        m_write = w;
        m_countdown -= static_cast<int32_t>(m);
        done += m;
    }
}

void PitchFollower::Detect(const FollowerSettings& s, const CalibrationTable& table) {
    const int32_t window = s.window < 2 ? 2 : s.window > kMaxWindow ? kMaxWindow : s.window;
    const float weightLeft = s.source == kFollowerBoth ? 0.5f : s.source == kFollowerLeft ? 1.0f : 0.0f;
    const float weightRight = s.source == kFollowerBoth ? 0.5f : s.source == kFollowerRight ? 1.0f : 0.0f;
    const uint32_t start = (m_write - static_cast<uint32_t>(window)) & kRingMask;
    float previous = kNoPrevious;
    float peak = 0.0f;
    int32_t crossing = 0;
    float frac = 0.0f;
    for (int32_t i = 0; i < window; ++i) {
        const Frame& frame = m_ring[(start + static_cast<uint32_t>(i)) & kRingMask];
        // The scan stops at the crossing, so the peak covers one cycle once aligned, and the whole
        // window when there is no crossing.
        const float g = std::fabs(weightLeft * frame.left + weightRight * frame.right);
        if (g > peak)
            peak = g;
        const float current = frame.filtered;
        if (current > 0.0f && previous <= 0.0f) {
            crossing = i;
            // How far between the previous frame and this one the signal passes zero: -0.2 then
            // 0.6 gives 0.25.
            frac = previous / (previous - current);
            break;
        }
        previous = current;
    }

    const float level = s.gain * peak;
    m_level = level < 1.0f ? level : 1.0f;
    m_target = m_level < s.gate ? 0.0f : m_level;

    // The output value is left alone here, so the last pitch is held while the envelope target
    // still follows the input.
    if (crossing == 0) {
        // Nothing to measure from at the next crossing: it only aligns the detector again.
        m_noPitch = true;
        m_aligned = false;
        const int32_t wait = static_cast<int32_t>(m_lastPeriod);
        m_countdown = wait > 1 ? wait : 1;
        return;
    }
    m_countdown = crossing; // the next window starts at this crossing
    if (!m_aligned) {
        // The window did not start at a crossing, so its offset is no period.
        m_aligned = true;
        m_lastFrac = frac;
        return;
    }
    // Each crossing lies at its index - 1 + its fraction, and the - 1 cancels: index 100 with
    // fractions 0.25 now and 0.75 before gives 99.5 samples, 482.4 Hz at 48000 Hz.
    float period = static_cast<float>(crossing) + frac - m_lastFrac;
    m_lastFrac = frac;
    if (!(period >= 1.0f)) // a fraction rounded up to a whole sample
        period = 1.0f;
    m_noPitch = false;
    m_lastPeriod = period;
    m_frequency = s.sampleRate / period;
    SetPitch(s, table);
}

void PitchFollower::SetPitch(const FollowerSettings& s, const CalibrationTable& table) {
    // 440 Hz is note 69, so with zeroNote 60 it gives 9 semitones, or 0.75 at 1 volt per octave.
    const float semitones = 12.0f * std::log2(m_frequency / 440.0f) + 69.0f - s.zeroNote;
    switch (s.pitchMode) {
    case kFollowerHzPerVolt:
        m_pitchValue = (m_frequency - 440.0f * std::exp2((s.zeroNote - 69.0f) / 12.0f)) / s.hzPerVolt;
        break;
    case kFollowerCalibrated: {
        // The zero note reads the table at 48. This mode returns before the scaling below, so the
        // looked-up value goes out unscaled.
        float note = semitones + 48.0f;
        note = note < 0.0f ? 0.0f : note > 127.0f ? 127.0f : note;
        m_pitchValue = table.Lookup(note);
        m_outputValue = m_pitchValue;
        m_marked = true;
        m_markerNote = note;
        m_markerValue = m_pitchValue;
        return;
    }
    default: m_pitchValue = semitones * s.voltsPerOctave / 12.0f; break;
    }
    switch (s.scaleMode) {
    // Negative pitch values become 0 in this scale only; the other two let them through.
    case kFollowerHalvardScale: m_outputValue = (m_pitchValue > 0.0f ? m_pitchValue : 0.0f) * kHalvardScale; break;
    case kFollowerDunnetScale: m_outputValue = m_pitchValue * kDunnetScale; break;
    default: m_outputValue = m_pitchValue / s.manualScale; break;
    }
}

} // namespace QndlTidelockGlobals
