/*
 * Works on each axis by itself and changes the box in place.
 */
#include "QNgui/Geometry.h"

#include <algorithm>

namespace QN {

void Bounds::Expand(const Bounds& other) {
    minX = std::min(minX, other.minX);
    minY = std::min(minY, other.minY);
    minZ = std::min(minZ, other.minZ);
    maxX = std::max(maxX, other.maxX);
    maxY = std::max(maxY, other.maxY);
    maxZ = std::max(maxZ, other.maxZ);
}

// Equal shifts keep the size, and an empty box stays empty.
void Bounds::Move(float dx, float dy, float dz) {
    minX += dx;
    maxX += dx;
    minY += dy;
    maxY += dy;
    minZ += dz;
    maxZ += dz;
}

} // namespace QN
