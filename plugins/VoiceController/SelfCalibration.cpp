/*
 * Measures an oscillator's pitch at a series of output voltages and turns the results into a
 * voltage per note. Start must come first; the caller then calls Run repeatedly, passing on the
 * input that is left, until Done. Run waits out the settling time, then feeds the detector, and
 * ends the step on five periods or an expired window. Measure joins each good point to the
 * previous good one and fills the notes between, so the first point alone writes nothing.
 */
#include "plugins/VoiceController/SelfCalibration.h"

#include "plugins/dsp/FiniteSample.h"

#include <algorithm>
#include <cmath>

using namespace QndlTidelockGlobals;

namespace QndlTidelockVoiceController {

namespace {

constexpr int kTopNote = 127;

// A measured note as a table index, clamped to 0..127.
int ClampedNote(double note) {
    // NaN and negative notes end at 0, and large ones are caught before the cast to int.
    if (!(note > 0.0))
        return 0;
    return note >= kTopNote ? kTopNote : static_cast<int>(note);
}

} // namespace

void PitchDetector::Reset() {
    m_total = 0.0;
    m_lastCrossing = -1.0;
    // Zero is not negative, so a crossing needs a negative sample seen after the reset.
    m_last = 0.0f;
    m_count = 0;
}

void PitchDetector::Feed(const float* samples, uint32_t n) {
    float previous = m_last;
    for (uint32_t i = 0; i < n; ++i) {
        const float sample = BoundedSample(samples[i]);
        if (previous < 0.0f && sample >= 0.0f) {
            // Places the crossing between samples i - 1 and i by linear interpolation: from -0.25
            // to 0.75 it lies 0.25 of the way. With i = 0 the earlier sample belongs to the
            // previous call, which m_last carries over. The divisor cannot be 0, as previous is
            // negative and sample is not.
            const double crossing = m_total + (static_cast<double>(i) - 1.0) +
                                    static_cast<double>(previous) / (static_cast<double>(previous) - sample);
            if (m_lastCrossing >= 0.0 && m_count < kPeriods)
                m_periods[m_count++] = crossing - m_lastCrossing;
            m_lastCrossing = crossing;
        }
        previous = sample;
    }
    // Added after the loop, because crossings inside it count from the total at the start of the
    // call.
    m_total += n;
    if (n > 0)
        m_last = previous;
}

double PitchDetector::MedianPeriod() const {
    if (!Full())
        return 0.0;
    double sorted[kPeriods];
    std::copy(m_periods, m_periods + kPeriods, sorted);
    std::sort(sorted, sorted + kPeriods);
    // Periods of 99, 100, 100, 101 and 300 give 100, so one stray crossing does not shift the
    // result.
    return sorted[kPeriods / 2];
}

double NoteOfFrequency(double hz) { return 12.0 * std::log2(hz / 440.0) + 69.0; }

void SelfCalibration::Start(Space space, float sampleRate, uint32_t maxSlice, CalibrationTable& table) {
    m_space = space;
    m_sampleRate = sampleRate > 0.0f && std::isfinite(sampleRate) ? sampleRate : 48000.0;
    m_step = 0;
    m_havePrevious = false;
    for (int i = 0; i < kCalibrationEntryCount; ++i) {
        table.SetValue(i, 0.0f);
        table.SetCalibrated(i, false);
    }
    // The cap keeps the conversion to uint32_t in range.
    const double rate = std::min(m_sampleRate, 4.0e9);
    m_windowLength = std::max<uint32_t>(1, static_cast<uint32_t>(rate));
    const uint32_t quarter = static_cast<uint32_t>(rate * 0.25);
    const uint64_t slices = 4ull * maxSlice;
    // At least 1, because Run resets the detector only when the settling count reaches 0. At 48000
    // Hz with slices of 512, the choice is between 2048 and 12000, so 12000.
    m_settleLength = std::max<uint32_t>(1, static_cast<uint32_t>(std::max<uint64_t>(slices, quarter)));
    m_settleLeft = m_settleLength;
    m_windowLeft = m_windowLength;
}

uint32_t SelfCalibration::Run(const float* input, uint32_t frames, CalibrationTable& table, float& voltage) {
    voltage = StepVoltage(m_step);
    if (Done() || frames == 0)
        return frames;
    if (m_settleLeft > 0) {
        const uint32_t n = std::min(frames, m_settleLeft);
        m_settleLeft -= n;
        if (m_settleLeft == 0)
            m_detector.Reset();
        return n;
    }
    const uint32_t n = std::min(frames, m_windowLeft);
    m_detector.Feed(input, n);
    m_windowLeft -= n;
    if (m_detector.Full()) {
        Measure(table, voltage);
        NextStep();
    } else if (m_windowLeft == 0) {
        NextStep();
    }
    return n;
}

void SelfCalibration::NextStep() {
    m_windowLeft = m_windowLength;
    m_settleLeft = m_settleLength;
    ++m_step;
}

void SelfCalibration::Measure(CalibrationTable& table, float voltage) {
    const double period = m_detector.MedianPeriod();
    const double hz = period > 0.0 ? m_sampleRate / period : 0.0;
    // A failed measurement keeps the previous point, so the next good step spans the gap.
    if (!(hz > 0.0) || !std::isfinite(hz))
        return;
    const double note = NoteOfFrequency(hz);
    const double measured = m_space == Space::Frequency ? hz : note;
    // Two points measured alike span no notes worth filling (and would divide by zero).
    if (m_havePrevious && note > 0.0 && m_previousNote < kTopNote && measured != m_previousMeasured) {
        // Only whole notes inside the span are filled: points at 60.3 and 63.8 fill 61 to 63. If
        // the pitch fell instead, lo usually exceeds hi and the loop writes nothing.
        const int lo = ClampedNote(std::ceil(m_previousNote));
        const int hi = ClampedNote(std::floor(note));
        const double slope = (voltage - m_previousVoltage) / (measured - m_previousMeasured);
        for (int j = lo; j <= hi; ++j) {
            // x must be in the same unit as the slope: Hz in frequency space, otherwise the note
            // number itself.
            const double x = m_space == Space::Frequency ? 440.0 * std::exp2((j - 69) / 12.0) : j;
            table.SetValue(j, static_cast<float>(m_previousVoltage + (x - m_previousMeasured) * slope));
            table.SetCalibrated(j, true);
        }
    }
    m_havePrevious = true;
    m_previousMeasured = measured;
    m_previousNote = note;
    m_previousVoltage = voltage;
}

} // namespace QndlTidelockVoiceController
