#pragma once

#include <cmath>
#include <cstdint>

#include "plugins/dsp/HostTiming.h"

namespace QndlTidelockGlobals {

// Swing of one channel: every grid cell is warped so that its swing point lands on the middle of
// the cell. Set up at block rate; the part being played runs on from slice to slice within the block.
struct SwingState {
    float swingPoint = -1.0f;       // share of a cell given to its first part; -1 = off
    float swingCellPosition = 0.0f; // where the block starts inside its cell, 0 <= e < 1
    float swingCellSamples = 0.0f;  // samples per grid cell
    float cellPosition = 0.0f;      // where the part being played ends inside its cell (e at set-up)
    uint32_t partLeft = 0;          // samples of that part still to play; 0 = none begun
    float partRate = 1.0f;          // its rate factor
};

// Shortest grid cell (samples) that swing warps; beyond some 20000 quarter notes per minute.
constexpr double kSwingMinCellSamples = 64.0;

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
// for each, where rate scales the channel's unswung phase increment. The parts are worked out in
// single precision from the block's cell position on: a first part of (int)((u - c) N + 1)
// samples at 0.5 / u, a second of (int)((1 - c) N + 1) at 0.5 / (1 - u), c moving on by the
// part's samples times 1/N (less 1 after a second part that reaches 1). A block split into
// slices goes on with the part the last slice stopped in, so it is cut exactly where the same
// block in one piece is.
template <typename Kernel>
void SwingSplit(SwingState& swing, uint32_t frames, Kernel&& kernel) {
    const float u = swing.swingPoint;
    const float n = swing.swingCellSamples;
    if (!(n >= static_cast<float>(kSwingMinCellSamples))) {
        kernel(0, frames, 1.0f); // cells too short to warp
        return;
    }
    constexpr float kLongestPart = 4.0e9f; // samples; beyond any block
    const float step = 1.0f / n;
    uint32_t offset = 0;
    while (offset < frames) {
        if (swing.partLeft == 0) {
            float& c = swing.cellPosition;
            const bool firstPart = c < u;
            const float length = ((firstPart ? u : 1.0f) - c) * n + 1.0f;
            uint32_t count =
                length < kLongestPart ? static_cast<uint32_t>(length) : static_cast<uint32_t>(kLongestPart);
            if (count == 0)
                count = 1;
            c = c + static_cast<float>(count) * step;
            if (!firstPart && c >= 1.0f)
                c -= 1.0f;
            swing.partLeft = count;
            swing.partRate = firstPart ? 0.5f / u : 0.5f / (1.0f - u);
        }
        const uint32_t remaining = frames - offset;
        const uint32_t run = swing.partLeft < remaining ? swing.partLeft : remaining;
        kernel(offset, run, swing.partRate);
        offset += run;
        swing.partLeft -= run;
    }
}

} // namespace QndlTidelockGlobals
