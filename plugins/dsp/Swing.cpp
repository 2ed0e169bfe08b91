/*
 * Turns the host transport and the swing settings into the state SwingSplit plays from, and maps
 * single positions to their swung form. When swing is off, SetupSwing returns a default state,
 * whose cell length of 0 makes SwingSplit run the whole slice at rate 1.
 */
#include "plugins/dsp/Swing.h"

#include "plugins/dsp/TempoPeriod.h"

namespace QndlTidelockGlobals {

double SwingGrid(float swingType) {
    static const double kGrid[2] = {0.5, 1.0}; // quarter notes: "16", "8"
    return kGrid[swingType != 0.0f ? 1 : 0];
}

float SwingPoint(float swingPercent) {
    // Written negated so that NaN also means off. The clamp below keeps u and 1 - u, both used as
    // divisors, away from 0.
    if (!(std::fabs(swingPercent - 50.0f) > 0.1f))
        return -1.0f;
    const float u = swingPercent * 0.01f;
    return u < 0.05f ? 0.05f : u > 0.95f ? 0.95f : u;
}

SwingState SetupSwing(const HostTiming& timing, float swingPercent, float swingType, float sampleRate) {
    SwingState swing;
    const bool transportOk =
        timing.playing && timing.tempo > 0.0 && std::isfinite(timing.tempo) && std::isfinite(timing.position);
    const float u = SwingPoint(swingPercent);
    if (!transportOk || u < 0.0f)
        return swing;

    const double grid = SwingGrid(swingType);
    // At 48000 Hz, tempo 120 and grid 0.5 a cell lasts 12000 samples.
    const double cellSamples = static_cast<double>(sampleRate) * 60.0 * grid / timing.tempo;
    if (!(cellSamples > 0.0) || !std::isfinite(cellSamples))
        return swing;

    swing.swingPoint = u;
    float e = static_cast<float>(FlooredModulo(timing.position, grid) / grid);
    if (e >= 1.0f)
        e = 0.0f; // a remainder just below the grid rounds up to 1 in single precision
    swing.swingCellPosition = e;
    swing.cellPosition = e;
    swing.swingCellSamples = static_cast<float>(cellSamples);
    return swing;
}

double SwungPosition(double position, float swingPoint, double grid) {
    const double u = swingPoint;
    const double e = FlooredModulo(position, grid) / grid;
    const double cellStart = position - grid * e;
    // With u = 0.6 and grid 1, position 0.3 maps to 0.25; both branches meet at 0.5 when e reaches
    // u. swingPoint must lie strictly between 0 and 1, so not the off value -1.
    if (e < u)
        return cellStart + 0.5 * grid * e / u;
    return cellStart + 0.5 * grid + 0.5 * grid * (e - u) / (1.0 - u);
}

} // namespace QndlTidelockGlobals
