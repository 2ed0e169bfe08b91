#pragma once
// Per-sample bit timing of serial MIDI on a gate: for each supported sample rate and each
// controller's timing, which part of a byte (start, data bit, stop, end step) a serial phase
// value sends.
#include <cstdint>

namespace QndlTidelockExpander {

enum class SerialTiming : int { kHalvard = 0, kCorvel = 1 };

// Serial positions; data bit i is kDataBit0 + i.
enum SerialPosition : uint8_t {
    kStartBit = 0,
    kDataBit0 = 1,
    kStopBit = 9, // also the idle samples before the Corvel end step
    kEndStep = 10,
};

constexpr int kRateClassCount = 7; // 0 (no timing) .. 6
constexpr int kMaxEndPhase = 64;

// 1..6 for 44100, 48000, 88200, 96000, 176400, 192000 Hz (compared in single precision), else 0.
int RateClass(double sampleRate);

// Phase value of the end step; 0 for rate class 0 (or a class out of range).
int EndPhase(SerialTiming timing, int rateClass);

// Position of phase value p (1..EndPhase) in a supported rate class.
SerialPosition PositionAt(SerialTiming timing, int rateClass, int phase);

} // namespace QndlTidelockExpander
