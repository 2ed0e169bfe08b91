#pragma once
// The toolkit's small value types. Coordinates are design units: origin bottom left, y up.

namespace QN {

// A window or design-unit point (two doubles), as mouse events carry it.
struct CGPoint {
    double x;
    double y;
};

// A position or offset.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A colour: red, green, blue, alpha in 0..1.
struct Vec4 {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// One frame of a colour fading toward target: 15 % of the way.
inline void FadeToward(Vec4& colour, const Vec4& target) {
    colour.r = 0.85f * colour.r + 0.15f * target.r;
    colour.g = 0.85f * colour.g + 0.15f * target.g;
    colour.b = 0.85f * colour.b + 0.15f * target.b;
    colour.a = 0.85f * colour.a + 0.15f * target.a;
}

// An axis-aligned box; the empty box has every minimum at 1e10 and every maximum at -1e10.
struct Bounds {
    float minX = 1e10f;
    float minY = 1e10f;
    float minZ = 1e10f;
    float maxX = -1e10f;
    float maxY = -1e10f;
    float maxZ = -1e10f;

    // Each minimum becomes the smaller, each maximum the larger: an empty box changes nothing.
    void Expand(const Bounds& other);
    // Adds the offset to both corners.
    void Move(float dx, float dy, float dz);
    // Inside or on the edge in x and y (z ignored).
    bool Contains(double x, double y) const { return minX <= x && x <= maxX && minY <= y && y <= maxY; }
};

} // namespace QN
