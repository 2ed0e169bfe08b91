#pragma once
// Self-calibration: the Voice Controller steps its pitch output through 17 voltages (-1 to +1 in
// eighths), lets each settle, measures the frequency of the oscillator it hears on its input,
// and fills the calibration table between consecutive measured points, linearly in note
// numbers or linearly in frequency. Audio thread only.
#include "plugins/dsp/CalibrationTable.h"

#include <cstdint>

namespace QndlTidelockVoiceController {

// Upward zero crossings of a signal, interpolated between samples, and the first five periods
// between them.
class PitchDetector {
public:
    static constexpr int kPeriods = 5;

    // No crossing yet, no period, nothing seen.
    void Reset();
    // n samples (non-finite ones read as 0).
    void Feed(const float* samples, uint32_t n);
    bool Full() const { return m_count >= kPeriods; }
    // The median of the five periods (samples); 0 before they are all in.
    double MedianPeriod() const;

    int PeriodCount() const { return m_count; }
    double Period(int k) const { return m_periods[k]; }

private:
    double m_total = 0.0;         // samples seen
    double m_lastCrossing = -1.0; // samples, -1 = none
    double m_periods[kPeriods] = {};
    float m_last = 0.0f; // the last sample of the previous call
    int m_count = 0;
};

// 12 log2(f / 440) + 69.
double NoteOfFrequency(double hz);

class SelfCalibration {
public:
    static constexpr int kSteps = 17;
    enum class Space { Notes, Frequency };

    // Clears the table (values and flags) and starts at step 0 with no measured point: window
    // one second, settle max(4 x maxSlice, a quarter second).
    void Start(Space space, float sampleRate, uint32_t maxSlice, QndlTidelockGlobals::CalibrationTable& table);
    bool Done() const { return m_step >= kSteps; }

    // Runs the current step over at most frames samples of input and answers how many it took;
    // voltage is the step's output value, held over them. Settling takes samples without looking
    // at them; measuring feeds them to the detector, and the step ends (at the end of what it
    // took) when five periods are in or the window has passed.
    uint32_t Run(const float* input, uint32_t frames, QndlTidelockGlobals::CalibrationTable& table, float& voltage);

    // The output value of a step: (step - 8) / 8.
    static float StepVoltage(int step) { return static_cast<float>(step - 8) * 0.125f; }

    int Step() const { return m_step; }
    uint32_t SettleLength() const { return m_settleLength; }
    uint32_t WindowLength() const { return m_windowLength; }

private:
    void Measure(QndlTidelockGlobals::CalibrationTable& table, float voltage);
    void NextStep();

    Space m_space = Space::Notes;
    double m_sampleRate = 48000.0;
    int m_step = kSteps; // done until started
    uint32_t m_settleLength = 0;
    uint32_t m_settleLeft = 0;
    uint32_t m_windowLength = 0;
    uint32_t m_windowLeft = 0;
    PitchDetector m_detector;
    bool m_havePrevious = false;
    double m_previousMeasured = 0.0; // in the interpolation space: note or Hz
    double m_previousNote = 0.0;
    float m_previousVoltage = 0.0f;
};

} // namespace QndlTidelockVoiceController
