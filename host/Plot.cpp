/*
 * Draws each channel as a panel on a cairo image surface and writes the result as a PNG to the
 * AtomicFile's temporary path. The AtomicFile overload checks its input, sizes the image from the
 * panel count, draws the panels one by one and ends with the shared time axis. niceTicks chooses
 * the tick positions for both axes, and tickLabel and text print them. The path overload makes the
 * file, calls the other one and commits, so an Error thrown while drawing skips the commit.
 */
#include "host/Plot.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "host/AtomicFile.h"
#include "host/Error.h"

namespace TLHost {

namespace {

struct Ticks {
    double first = 0; // first tick at or above the range start
    double step = 1;
    int decimals = 0; // digits after the point that tell the ticks apart
};

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them over [lo, hi].
Ticks niceTicks(double lo, double hi, int wanted) {
    Ticks t;
    const double range = hi - lo;
    // The negated comparison also catches a NaN range. The step stays at its default of 1, so a
    // caller's loop over the ticks still advances, and log10 never sees zero or a negative number.
    if (!(range > 0) || !std::isfinite(range)) {
        t.first = lo;
        return t;
    }
    const double raw = range / std::max(wanted, 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // r falls between about 1 and 10 and is rounded to 1, 2, 5 or 10. For 0 to 3 with 10 wanted,
    // raw is 0.3, magnitude 0.1 and r about 3, so the step is 0.2, which gives 16 ticks.
    const double r = raw / magnitude;
    t.step = (r < 1.5 ? 1 : r < 3.5 ? 2 : r < 7.5 ? 5 : 10) * magnitude;
    // The slack keeps a range start that is itself a multiple of the step from being rounded up to
    // the next tick when the division lands a hair above a whole number.
    t.first = std::ceil(lo / t.step - 1e-9) * t.step;
    // A step of 0.2 has a log10 near -0.7, floored to -1, so one decimal; a step of 50 would give
    // -1 decimals, which max lifts to 0. The slack stops an exact power of ten from gaining a
    // digit through rounding.
    t.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(t.step) + 1e-9)));
    return t;
}

std::string tickLabel(double value, int decimals) {
    if (std::fabs(value) < 1e-12)
        value = 0; // no "-0"
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", std::min(decimals, 9), value);
    return text;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

const double kColours[][3] = {
    {0.12, 0.47, 0.71}, {0.84, 0.15, 0.16}, {0.17, 0.63, 0.17}, {0.58, 0.40, 0.74},
    {1.00, 0.50, 0.05}, {0.55, 0.34, 0.29}, {0.89, 0.47, 0.76}, {0.50, 0.50, 0.50},
};

// alignX and alignY are the shares of the text's box that lie left of and above the point: 0
// starts the text there, 0.5 centres it, 1 ends it there. The bearings are subtracted because
// cairo draws from a baseline origin, which is not the corner of the inked box.
void text(cairo_t* cr, double x, double y, const std::string& s, double alignX, double alignY) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - e.width * alignX - e.x_bearing, y - e.height * alignY - e.y_bearing);
    cairo_show_text(cr, s.c_str());
}

} // namespace

void writePlot(AtomicFile& file, const std::vector<std::vector<float>>& channels, const std::vector<std::string>& names,
               double sampleRate, const PlotOptions& options) {
    const std::string& path = file.path();
    if (channels.empty())
        throw Error("cannot write " + path + ": no channels to plot");
    // Written so that NaN is refused along with zero and negative rates.
    if (!(sampleRate > 0))
        throw Error("cannot write " + path + ": the sample rate must be positive");
    // The minimum width leaves 100 pixels for the trace once the left and right margins of 80 and
    // 20 are taken off.
    if (options.width < 200 || options.panelHeight < 60)
        throw Error("cannot write " + path + ": the plot must be at least 200 x 60 pixels per panel");

    const double left = 80, right = 20, bottom = 50, gap = 14;
    const double top = options.title.empty() ? 14 : 36;
    const int panels = static_cast<int>(channels.size());
    // Two untitled panels of 200 pixels give 14 + 400 + 14 + 50 = 478 pixels.
    const int height = static_cast<int>(top + panels * options.panelHeight + (panels - 1) * gap + bottom);
    const double plotWidth = options.width - left - right;
    size_t frames = 0;
    for (const auto& ch : channels)
        frames = std::max(frames, ch.size());
    const double seconds = frames / sampleRate;

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, options.width, height));
    // On failure cairo returns a surface in an error state and not a null pointer, so the status
    // has to be asked.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw Error("cannot write " + path + ": " + cairo_status_to_string(cairo_surface_status(surface.get())));
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
    cairo_t* cr = context.get();

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);

    if (!options.title.empty()) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_font_size(cr, 14);
        text(cr, options.width / 2.0, 18, options.title, 0.5, 0.5);
        cairo_set_font_size(cr, 11);
    }

    const Ticks timeTicks = niceTicks(0, seconds, 10);
    for (int p = 0; p < panels; ++p) {
        const std::vector<float>& data = channels[static_cast<size_t>(p)];
        const double y0 = top + p * (options.panelHeight + gap);
        const double h = options.panelHeight;

        float lo = 0, hi = 0;
        bool any = false;
        for (float v : data) {
            if (!std::isfinite(v))
                continue;
            // The first finite sample seeds both bounds, so a signal between 3 and 5 is not
            // stretched to include 0. A panel with no finite sample keeps 0 for both.
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
        double vmin = lo, vmax = hi;
        // Equal bounds would make yOf divide by zero, so a flat signal gets a range around it:
        // constant 0 shows -1 to 1, constant 50 shows 45 to 55.
        if (!(vmax > vmin)) {
            const double pad = std::max(1.0, std::fabs(vmin) * 0.1);
            vmin -= pad;
            vmax += pad;
        } else {
            const double pad = (vmax - vmin) * 0.05;
            vmin -= pad;
            vmax += pad;
        }
        // Cairo's y grows downward, so vmin maps to the panel's bottom edge, y0 + h, and vmax to
        // its top, y0.
        const auto yOf = [&](double v) { return y0 + h - (v - vmin) / (vmax - vmin) * h; };
        const auto xOf = [&](double t) { return left + (seconds > 0 ? t / seconds : 0) * plotWidth; };

        // Frame, grid and value ticks.
        cairo_set_line_width(cr, 1);
        cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
        const Ticks valueTicks = niceTicks(vmin, vmax, 5);
        for (double v = valueTicks.first; v <= vmax + 1e-12; v += valueTicks.step) {
            // A whole pixel plus 0.5 centres the 1-pixel line on one pixel row; on a whole
            // coordinate it would blur across two.
            cairo_move_to(cr, left, std::round(yOf(v)) + 0.5);
            cairo_line_to(cr, left + plotWidth, std::round(yOf(v)) + 0.5);
        }
        for (double t = timeTicks.first; seconds > 0 && t <= seconds + 1e-12; t += timeTicks.step) {
            cairo_move_to(cr, std::round(xOf(t)) + 0.5, y0);
            cairo_line_to(cr, std::round(xOf(t)) + 0.5, y0 + h);
        }
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, left + 0.5, y0 + 0.5, plotWidth - 1, h - 1);
        cairo_stroke(cr);
        for (double v = valueTicks.first; v <= vmax + 1e-12; v += valueTicks.step) {
            cairo_move_to(cr, left - 5, std::round(yOf(v)) + 0.5);
            cairo_line_to(cr, left, std::round(yOf(v)) + 0.5);
            cairo_stroke(cr);
            text(cr, left - 8, yOf(v), tickLabel(v, valueTicks.decimals), 1.0, 0.5);
        }
        // The value axis' title, along the panel's left edge.
        cairo_save(cr);
        cairo_translate(cr, 16, y0 + h / 2);
        cairo_rotate(cr, -M_PI / 2);
        text(cr, 0, 0, "value", 0.5, 0.5);
        cairo_restore(cr);

        // The trace: per pixel column the smallest and largest sample, or a line through the
        // samples when there are fewer samples than columns.
        const double* colour = kColours[p % 8];
        cairo_save(cr);
        // The clip lasts until the matching cairo_restore, so the line's width and the strokes'
        // overhang stay inside the panel while the legend is drawn unclipped.
        cairo_rectangle(cr, left, y0, plotWidth, h);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
        cairo_set_line_width(cr, 1.2);
        const size_t n = data.size();
        if (n > 0 && n <= static_cast<size_t>(plotWidth)) {
            bool drawing = false;
            for (size_t i = 0; i < n; ++i) {
                // A non-finite sample ends the line; the next finite one starts a new piece with a
                // move, which leaves a visible gap.
                if (!std::isfinite(data[i])) {
                    drawing = false;
                    continue;
                }
                const double x = xOf(i / sampleRate);
                drawing ? cairo_line_to(cr, x, yOf(data[i])) : cairo_move_to(cr, x, yOf(data[i]));
                drawing = true;
            }
            cairo_stroke(cr);
        } else if (n > 0) {
            const int columns = static_cast<int>(plotWidth);
            double prevLo = 0, prevHi = 0;
            bool havePrev = false;
            for (int col = 0; col < columns; ++col) {
                const size_t a = static_cast<size_t>(static_cast<double>(col) / columns * n);
                const size_t b = std::max(a + 1, static_cast<size_t>(static_cast<double>(col + 1) / columns * n));
                float cmin = 0, cmax = 0;
                bool found = false;
                for (size_t i = a; i < b && i < n; ++i) {
                    if (!std::isfinite(data[i]))
                        continue;
                    cmin = found ? std::min(cmin, data[i]) : data[i];
                    cmax = found ? std::max(cmax, data[i]) : data[i];
                    found = true;
                }
                if (!found) {
                    havePrev = false;
                    continue;
                }
                // Join to the previous column so steps and slopes stay connected.
                double yTop = yOf(cmax), yBottom = yOf(cmin);
                // Smaller y is higher up. If the previous column spanned 0.8 to 0.9 and this one
                // spans 0.1 to 0.2, the stroke's top is raised to 0.8 so the two meet; a previous
                // column lying below pulls the bottom down in the same way.
                if (havePrev) {
                    yTop = std::min(yTop, yOf(prevLo));
                    yBottom = std::max(yBottom, yOf(prevHi));
                }
                const double x = left + col + 0.5;
                // The half pixel at each end gives a column whose samples are all equal a stroke
                // one pixel long; with no length it would not show.
                cairo_move_to(cr, x, yTop - 0.5);
                cairo_line_to(cr, x, yBottom + 0.5);
                // Stores the column's own range and not the stretched stroke, so a join does not
                // carry on into later columns.
                prevLo = cmin;
                prevHi = cmax;
                havePrev = true;
            }
            cairo_stroke(cr);
        }
        cairo_restore(cr);

        // Legend: the channel's name in its colour.
        const std::string name = static_cast<size_t>(p) < names.size() && !names[static_cast<size_t>(p)].empty()
                                     ? names[static_cast<size_t>(p)]
                                     : "channel " + std::to_string(p + 1);
        cairo_text_extents_t e;
        cairo_text_extents(cr, name.c_str(), &e);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        // The text starts 22 pixels inside this box, after the colour swatch, so adding 26 to its
        // advance leaves 4 pixels at the right.
        cairo_rectangle(cr, left + 6, y0 + 5, e.x_advance + 26, 18);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
        cairo_rectangle(cr, left + 10, y0 + 11, 12, 6);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        text(cr, left + 28, y0 + 14, name, 0.0, 0.5);
    }

    // Time axis under the last panel.
    const double axisY = top + panels * options.panelHeight + (panels - 1) * gap;
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The test on seconds also guards the division below when every channel is empty; the axis
    // then has a title but no ticks.
    for (double t = timeTicks.first; seconds > 0 && t <= seconds + 1e-12; t += timeTicks.step) {
        const double x = std::round(left + t / seconds * plotWidth) + 0.5;
        cairo_move_to(cr, x, axisY);
        cairo_line_to(cr, x, axisY + 5);
        cairo_stroke(cr);
        text(cr, x, axisY + 14, tickLabel(t, timeTicks.decimals), 0.5, 0.5);
    }
    text(cr, left + plotWidth / 2, axisY + 36, "time (s)", 0.5, 0.5);

    cairo_surface_flush(surface.get());
    const cairo_status_t status = cairo_surface_write_to_png(surface.get(), file.tempPath().c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        throw Error("cannot write " + path + ": " + cairo_status_to_string(status));
}

void releasePlotResources() {
    // Cairo goes first because its cached fonts hold fontconfig objects, which have to be let go
    // before FcFini tears that library down.
    cairo_debug_reset_static_data();
    FcFini();
}

void writePlot(const std::string& path, const std::vector<std::vector<float>>& channels,
               const std::vector<std::string>& names, double sampleRate, const PlotOptions& options) {
    AtomicFile file(path);
    writePlot(file, channels, names, sampleRate, options);
    file.commit();
}

} // namespace TLHost
