/*
 * Answers which part of a serial byte belongs to each sample, from tables filled once before use.
 * Two functions compute the position for a phase, one per controller timing, and the Tables
 * constructor runs them phase by phase until the end step, whose phase it also records. RateClass
 * picks the table row; EndPhase and PositionAt are then plain lookups.
 */
#include "plugins/expander/SerialTiming.h"

namespace QndlTidelockExpander {

namespace {

// The 44100 Hz sequence by 0-based step: start, bits 0..7 for 2 1 2 1 2 1 1 2 steps, stop, end.
constexpr uint8_t kClass1Steps[15] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 8, 8, kStopBit, kEndStep};

int Halvard(int rateClass, int p) {
    // Each case fits ten positions to the sample rate. At 88200 Hz (case 3) a position lasts 3
    // samples, except data bits 2 and 7 with 2, which puts the end step at phase 29.
    switch (rateClass) {
    case 1: return kClass1Steps[p - 1];
    case 2: return ((p - 1) % 3 > 1 ? 1 : 0) + 2 * ((p - 1) / 3);
    case 3: return p < 12 ? (p - 1) / 3 : p < 26 ? (p - 12) / 3 + 4 : (p - 26) / 3 + 9;
    case 4: return (p - 1) / 3;
    case 5: return p < 12 ? (p - 1) / 6 : p < 29 ? (p - 12) / 6 + 2 : p < 40 ? (p - 29) / 6 + 5 : (p - 40) / 6 + 7;
    case 6: return p < 20 ? (p - 1) / 6 : (p - 20) / 6 + 3;
    default: return kStopBit;
    }
}

// Classes 1, 3, 5 stretch the 44100 Hz sequence and 2, 4, 6 the 48000 Hz one by k = 1, 2, 4;
// the end step is the last sample of its slot, the ones before it idle.
int Corvel(int rateClass, int p) {
    const int k = rateClass <= 2 ? 1 : rateClass <= 4 ? 2 : 4;
    const int u = (p - 1) / k;
    const int sub = (p - 1) % k;
    const int position = rateClass % 2 == 1 ? kClass1Steps[u] : (u % 3 > 1 ? 1 : 0) + 2 * (u / 3);
    // In class 5, k = 4 and the end slot covers phases 57 to 60: 57 to 59 answer stop and 60 ends
    // the byte. Class 6 ends at 64, exactly kMaxEndPhase.
    return position == kEndStep && sub != k - 1 ? kStopBit : position;
}

struct Tables {
    uint8_t end[2][kRateClassCount] = {};
    uint8_t positions[2][kRateClassCount][kMaxEndPhase + 1] = {};

    Tables() {
        for (int rateClass = 1; rateClass < kRateClassCount; ++rateClass) {
            for (int t = 0; t < 2; ++t) {
                for (int p = 1; p <= kMaxEndPhase; ++p) {
                    const int position = t == 0 ? Halvard(rateClass, p) : Corvel(rateClass, p);
                    positions[t][rateClass][p] = static_cast<uint8_t>(position);
                    if (position == kEndStep) {
                        end[t][rateClass] = static_cast<uint8_t>(p);
                        // Stopping here keeps kClass1Steps from being read past its last entry.
                        // Later phases stay 0, which reads as kStartBit, so callers must keep
                        // within EndPhase.
                        break;
                    }
                }
            }
        }
    }
};

// Built at load time, so the audio thread never meets a first-use guard.
const Tables kTables;

const Tables& GetTables() { return kTables; }

} // namespace

int RateClass(double sampleRate) {
    // Written as a negation so that NaN also gives class 0.
    if (!(sampleRate > 0.0 && sampleRate < 1.0e7))
        return 0;
    // Single precision absorbs tiny deviations: 44100.001 rounds to 44100 and gets class 1.
    const float rate = static_cast<float>(sampleRate);
    if (rate == 44100.0f)
        return 1;
    if (rate == 48000.0f)
        return 2;
    if (rate == 88200.0f)
        return 3;
    if (rate == 96000.0f)
        return 4;
    if (rate == 176400.0f)
        return 5;
    if (rate == 192000.0f)
        return 6;
    return 0;
}

int EndPhase(SerialTiming timing, int rateClass) {
    if (rateClass <= 0 || rateClass >= kRateClassCount)
        return 0;
    return GetTables().end[timing == SerialTiming::kCorvel ? 1 : 0][rateClass];
}

SerialPosition PositionAt(SerialTiming timing, int rateClass, int phase) {
    // The stop position sets no gate, so an invalid request leaves the line at rest.
    if (rateClass <= 0 || rateClass >= kRateClassCount || phase < 1 || phase > kMaxEndPhase)
        return kStopBit;
    return static_cast<SerialPosition>(
        GetTables().positions[timing == SerialTiming::kCorvel ? 1 : 0][rateClass][phase]);
}

} // namespace QndlTidelockExpander
