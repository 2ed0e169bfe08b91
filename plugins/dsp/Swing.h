#pragma once

#include <cmath>
#include <cstdint>

#include "plugins/dsp/HostTiming.h"

namespace QndlTidelockGlobals {

// Swing of one channel: every grid cell is warped so that its swing point lands on the middle of
// the cell. Set up at block rate; the cell position runs on from slice to slice within the block.
struct SwingState {
    float swingPoint = -1.0f;       // share of a cell given to its first part; -1 = off
    float swingCellPosition = 0.0f; // where the block starts inside its cell, 0 <= e < 1
    float swingCellSamples = 0.0f;  // samples per grid cell
    float cellPosition = 0.0f;      // where the next slice starts inside its cell
};

// Grid cell in quarter notes of a "Swing Type" value ("16" = 0.5, "8" = 1).
double SwingGrid(float swingType);

// The swing point of "Swing" in percent: its share 0.05..0.95, or -1 within 0.1 of 50 (off).
float SwingPoint(float swingPercent);

// Block-rate set-up from the transport, "Swing" in percent 0..100, "Swing Type" and the sample
// rate in Hz. Swing is off unless playing at a positive tempo and more than 0.1 % away from 50 %.
SwingState SetupSwing(const HostTiming& timing, float swingPercent, float swingType, float sampleRate);

// The swung form of a position in quarter notes (continuous, fixes the cell boundaries).
double SwungPosition(double position, float swingPoint, double grid);

// Splits `frames` samples into runs at the swing points and calls kernel(offset, count, rate)
// for each, where rate scales the channel's unswung phase increment. Advances cellPosition.
template <typename Kernel>
void SwingSplit(SwingState& swing, uint32_t frames, Kernel&& kernel) {
    const float u = swing.swingPoint;
    const float cellSamples = swing.swingCellSamples;
    const float step = 1.0f / cellSamples;
    float c = swing.cellPosition;
    uint32_t offset = 0;
    while (offset < frames) {
        const uint32_t remaining = frames - offset;
        const bool firstPart = c < u;
        const float length = firstPart ? (u - c) * cellSamples + 1.0f : (1.0f - c) * cellSamples + 1.0f;
        const float rate = firstPart ? 0.5f / u : 0.5f / (1.0f - u);
        uint32_t run = remaining;
        if (length < static_cast<float>(remaining))
            run = length >= 1.0f ? static_cast<uint32_t>(length) : 1u;
        kernel(offset, run, rate);
        offset += run;
        c = c + static_cast<float>(run) * step;
        if (c >= 1.0f)
            c -= std::floor(c);
    }
    swing.cellPosition = c;
}

} // namespace QndlTidelockGlobals
