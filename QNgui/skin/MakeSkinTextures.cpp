// Draws the toolkit's skin textures with cairo at build time: the knob sprite sheet (and its
// "_hi" variant at twice the size), the arc-knob texture, the slider thumb with its normal map,
// and a background tile. Every file is 8-bit RGBA or RGB with power-of-two sides.
//
// Layout the layout scripts rely on (texels of the standard variant):
//   knob.png 256 x 256: a knob sprite at (0, 0), side 128, marker pointing up (the middle of
//     the range); a small knob at (128, 0), side 64.
//   arc.png 256 x 128: the value-arc ring at (0, 0) and the rest-arc ring at (128, 0), side 128.
//   slider_thumb.png 64 x 64 and slider_thumb_normal.png 64 x 64: a thumb centred at (32, 32)
//     with half extents 24 x 8.
//   background.png 128 x 128 RGB: a dark brushed tile that repeats without seams.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

bool Save(cairo_surface_t* surface, const std::string& path) {
    cairo_surface_flush(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    if (!ok)
        std::fprintf(stderr, "MakeSkinTextures: cannot write %s\n", path.c_str());
    cairo_surface_destroy(surface);
    return ok;
}

// One knob: a shaded disc with a rim and a light marker from the centre to the top.
void DrawKnob(cairo_t* cr, double cx, double cy, double radius) {
    cairo_pattern_t* body =
        cairo_pattern_create_radial(cx - 0.3 * radius, cy - 0.4 * radius, 0.1 * radius, cx, cy, radius);
    cairo_pattern_add_color_stop_rgba(body, 0.0, 0.42, 0.44, 0.48, 1.0);
    cairo_pattern_add_color_stop_rgba(body, 1.0, 0.12, 0.13, 0.15, 1.0);
    cairo_arc(cr, cx, cy, 0.92 * radius, 0, 2 * kPi);
    cairo_set_source(cr, body);
    cairo_fill(cr);
    cairo_pattern_destroy(body);
    cairo_arc(cr, cx, cy, 0.92 * radius, 0, 2 * kPi);
    cairo_set_line_width(cr, 0.06 * radius);
    cairo_set_source_rgba(cr, 0.05, 0.05, 0.06, 1.0);
    cairo_stroke(cr);
    // The marker, in image coordinates (y down): from near the centre to near the top rim.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 0.12 * radius);
    cairo_set_source_rgba(cr, 0.95, 0.93, 0.85, 1.0);
    cairo_move_to(cr, cx, cy - 0.25 * radius);
    cairo_line_to(cr, cx, cy - 0.78 * radius);
    cairo_stroke(cr);
}

bool KnobSheet(const std::string& folder, int scale, const char* name) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256 * scale, 256 * scale);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    DrawKnob(cr, 64, 64, 64);
    DrawKnob(cr, 160, 32, 32);
    cairo_destroy(cr);
    return Save(surface, folder + "/" + name);
}

// A ring filling the region's square: the value arc bright, the rest arc dim.
void DrawRing(cairo_t* cr, double x, double y, double side, double r, double g, double b, double a) {
    const double cx = x + side / 2, cy = y + side / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, 0.47 * side, 0, 2 * kPi);
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, cx, cy, 0.33 * side, 2 * kPi, 0);
    cairo_set_source_rgba(cr, r, g, b, a);
    cairo_fill(cr);
}

bool ArcTexture(const std::string& folder) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 128);
    cairo_t* cr = cairo_create(surface);
    DrawRing(cr, 0, 0, 128, 0.45, 0.75, 0.95, 1.0);
    DrawRing(cr, 128, 0, 128, 0.35, 0.35, 0.38, 0.8);
    cairo_destroy(cr);
    return Save(surface, folder + "/arc.png");
}

// The thumb: a rounded bar 48 x 16 with a groove line across its middle.
bool SliderThumb(const std::string& folder) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_t* cr = cairo_create(surface);
    const double x0 = 8, y0 = 24, w = 48, h = 16, r = 4;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x0 + w - r, y0 + r, r, -kPi / 2, 0);
    cairo_arc(cr, x0 + w - r, y0 + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x0 + r, y0 + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x0 + r, y0 + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, y0, 0, y0 + h);
    cairo_pattern_add_color_stop_rgba(body, 0.0, 0.85, 0.86, 0.88, 1.0);
    cairo_pattern_add_color_stop_rgba(body, 1.0, 0.55, 0.56, 0.60, 1.0);
    cairo_set_source(cr, body);
    cairo_fill(cr);
    cairo_pattern_destroy(body);
    cairo_set_source_rgba(cr, 0.2, 0.2, 0.22, 1.0);
    cairo_rectangle(cr, x0 + 4, 31, w - 8, 2);
    cairo_fill(cr);
    cairo_destroy(cr);
    return Save(surface, folder + "/slider_thumb.png");
}

// Normals of the thumb as colours ((n + 1) / 2): flat on top, bevelled towards the edges, flat
// facing the viewer outside the thumb.
bool SliderThumbNormals(const std::string& folder) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            double nx = 0, ny = 0;
            const double px = x + 0.5, py = y + 0.5;
            if (px >= 8 && px <= 56 && py >= 24 && py <= 40) {
                const double bevel = 3.0;
                if (px < 8 + bevel)
                    nx = -(8 + bevel - px) / bevel;
                else if (px > 56 - bevel)
                    nx = (px - 56 + bevel) / bevel;
                if (py < 24 + bevel)
                    ny = (24 + bevel - py) / bevel; // image y down: the top edge faces up
                else if (py > 40 - bevel)
                    ny = -(py - 40 + bevel) / bevel;
                nx *= 0.7;
                ny *= 0.7;
            }
            const double nz = std::sqrt(std::fmax(0.0, 1.0 - nx * nx - ny * ny));
            auto byte = [](double n) { return static_cast<uint32_t>(std::lround((n + 1.0) * 127.5)); };
            const uint32_t pixel = (byte(nx) << 16) | (byte(ny) << 8) | byte(nz);
            *reinterpret_cast<uint32_t*>(data + y * stride + x * 4) = pixel;
        }
    cairo_surface_mark_dirty(surface);
    return Save(surface, folder + "/slider_thumb_normal.png");
}

// A seamless tile: dark blue-grey with faint horizontal brushing whose pattern repeats every
// 128 texels, from a fixed pseudo-random sequence.
bool BackgroundTile(const std::string& folder) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 128, 128);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    uint32_t seed = 12345;
    double rowShade[128];
    for (double& shade : rowShade) {
        seed = seed * 1103515245u + 12345u;
        shade = static_cast<double>((seed >> 16) & 0xFF) / 255.0;
    }
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const double wave = 0.5 + 0.5 * std::sin(2 * kPi * x / 128.0 * 3 + rowShade[y] * 6.0);
            const double v = 0.16 + 0.03 * rowShade[y] + 0.015 * wave;
            auto byte = [](double c) { return static_cast<uint32_t>(std::lround(std::fmin(1.0, c) * 255.0)); };
            const uint32_t pixel = (byte(v) << 16) | (byte(v * 1.02) << 8) | byte(v * 1.12);
            *reinterpret_cast<uint32_t*>(data + y * stride + x * 4) = pixel;
        }
    cairo_surface_mark_dirty(surface);
    return Save(surface, folder + "/background.png");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSkinTextures FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = KnobSheet(folder, 1, "knob.png") && KnobSheet(folder, 2, "knob_hi.png") && ArcTexture(folder) &&
                    SliderThumb(folder) && SliderThumbNormals(folder) && BackgroundTile(folder);
    return ok ? 0 : 1;
}
