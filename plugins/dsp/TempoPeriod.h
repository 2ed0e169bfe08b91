#pragma once

#include <cstdint>

namespace QndlTidelockGlobals {

// A musical period in quarter notes: beats x the note value of "Beat Divisor" (index 0 "1/1",
// 1 "1/2", ... 7 "1/128"), two thirds of that with "Triplet". The index is clamped to 0..7,
// NaN reads as 0.
double TempoPeriodQuarters(float beats, float divisorIndex, bool triplet);

// Frequency in Hz of one period at a tempo in quarter notes per minute; 0 for no period.
double TempoFrequency(double tempo, double periodQuarters);

// Where a position in quarter notes lies inside its period, 0 <= w < 1 (floored, so a position
// before the song start also lands in [0, 1)); 0 for no period.
double PositionInPeriod(double position, double periodQuarters);

// The free-running frequency in Hz: "Speed" (Hz) times 0.1, 1, 10 or 100 for "Speed Multiplier"
// index 0..3 (out-of-range indices are clamped).
double FreeFrequency(float speed, float multiplierIndex);

// Phase / 360 for a "Phase" setting in degrees.
inline double PhaseCycles(float degrees) { return static_cast<double>(degrees) * 0.002777777777777778; }

// x - floor(x): the fractional part, in [0, 1).
double Fraction(double x);

// x mod m for m > 0, floored: the result lies in [0, m).
double FlooredModulo(double x, double m);

} // namespace QndlTidelockGlobals
