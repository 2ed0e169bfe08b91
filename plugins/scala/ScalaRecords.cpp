/*
 * Copies ready-made scale and keyboard map records out of raw bytes, after checking the size of
 * the data and the leading count against the fixed limits. A refused record leaves the destination
 * untouched.
 */
#include <cstring>

#include "plugins/scala/Scala.h"

extern "C" int ScalaCopyScale(const void* data, size_t size, ScalaScale* scale) {
    if (data == nullptr || scale == nullptr || size < sizeof(ScalaScale))
        return 1;
    int32_t count;
    // Copied out instead of read through a cast pointer, as data need not be aligned for an
    // int32_t.
    std::memcpy(&count, data, sizeof count);
    if (count < 0 || count > SCALA_MAX_DEGREES)
        return 1;
    std::memcpy(scale, data, sizeof *scale);
    return 0;
}

extern "C" int ScalaCopyKeyboardMap(const void* data, size_t size, ScalaKeyboardMap* map) {
    if (data == nullptr || map == nullptr || size < sizeof(ScalaKeyboardMap))
        return 1;
    uint8_t mapSize;
    std::memcpy(&mapSize, data, sizeof mapSize);
    if (mapSize > SCALA_MAX_MAP_SIZE)
        return 1;
    std::memcpy(map, data, sizeof *map);
    return 0;
}
