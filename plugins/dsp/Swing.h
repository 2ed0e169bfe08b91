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
    uint32_t blockSamples = 0;      // samples of the block already split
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
// for each, where rate scales the channel's unswung phase increment. The parts are found from
// where each sample lies in the block (blockSamples on from the block start), so a block split
// into slices is cut exactly where the same block in one piece is.
template <typename Kernel>
void SwingSplit(SwingState& swing, uint32_t frames, Kernel&& kernel) {
    const float u = swing.swingPoint;
    const double n = swing.swingCellSamples;
    const double e = swing.swingCellPosition;
    if (!(n >= kSwingMinCellSamples)) {
        kernel(0, frames, 1.0f); // cells too short to warp
        return;
    }
    // The first sample of the block after the point `at` (in cells from the block's cell start).
    auto boundary = [&](double at) { return std::floor((at - e) * n + 1.0); };
    uint32_t offset = 0;
    while (offset < frames) {
        const double k = swing.blockSamples;
        double m = std::floor(e + k / n) - 2.0;
        bool firstPart = false;
        double end = 0.0;
        if (swing.blockSamples == 0) {
            // The block's first sample goes with the part its cell position lies in; every later one
            // with the part whose point it does not pass (a sample on a point ends the part before).
            firstPart = e < static_cast<double>(u);
            end = boundary(firstPart ? static_cast<double>(u) : 1.0);
        }
        while (end <= k) {
            end = boundary(m + static_cast<double>(u));
            if (k < end) {
                firstPart = true;
                break;
            }
            end = boundary(m + 1.0);
            if (k < end)
                break;
            m += 1.0;
        }
        const float rate = firstPart ? 0.5f / u : 0.5f / (1.0f - u);
        const double length = end - k;
        const uint32_t remaining = frames - offset;
        const uint32_t run = length < static_cast<double>(remaining) ? static_cast<uint32_t>(length) : remaining;
        kernel(offset, run, rate);
        offset += run;
        swing.blockSamples += run;
    }
    const double c = e + static_cast<double>(swing.blockSamples) / n;
    swing.cellPosition = static_cast<float>(c - std::floor(c));
}

} // namespace QndlTidelockGlobals
