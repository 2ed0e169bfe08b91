/*
 * Reads a keyboard mapping from a text stream into the fixed record. Seven header numbers come
 * first and must all be present; the map entries follow and may run short. The record is written
 * only with defaults until the header has passed its checks, so a failed read leaves an empty map
 * at 1 Hz.
 */
#include <cmath>
#include <cstring>

#include "plugins/scala/Scala.h"
#include "plugins/scala/ScalaReader.h"

using QndlTidelockScala::ScalaReader;

namespace {

// Keeps the low eight bits: 300 becomes 44, and -1 becomes 255, the same value as SCALA_UNMAPPED.
uint8_t LowByte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu); }

} // namespace

extern "C" int ScalaParseKeyboardMapping(FILE* file, ScalaKeyboardMap* map) {
    if (map == nullptr)
        return 1;
    std::memset(map, 0, sizeof *map);
    map->referenceFrequency = 1.0;

    ScalaReader in(file);
    if (!in.Start())
        return 1;
    in.SkipCommentLines();

    int32_t size = 0, first = 0, last = 0, middle = 0, reference = 0, octave = 0;
    ScalaReader::Number frequency;
    if (!in.ReadInt(size) || !in.ReadInt(first) || !in.ReadInt(last) || !in.ReadInt(middle) || !in.ReadInt(reference) ||
        !in.ReadFloat(frequency, true) || !in.ReadInt(octave)) {
        return 1;
    }
    if (size > SCALA_MAX_MAP_SIZE)
        return 1;
    if (!(frequency.value > 0.0) || !std::isfinite(frequency.value))
        return 1; // no pitch to hang on
    map->mapSize = LowByte(size);
    map->firstNote = LowByte(first);
    map->lastNote = LowByte(last);
    map->middleNote = LowByte(middle);
    map->referenceNote = LowByte(reference);
    map->referenceFrequency = frequency.value;
    map->octaveDegree = LowByte(octave);
    if (size == 0)
        return 0;

    // Entries the file does not supply stay unmapped; leaving them at 0 would map those keys to
    // the unison.
    std::memset(map->map, SCALA_UNMAPPED, sizeof map->map);
    int32_t j = 0;
    while (j < size && !in.AtEnd()) {
        if (in.Peek() == '!') {
            if (!in.SkipRestOfLine())
                break;
        } else if (in.Peek() == 'x') {
            // The entry is stored before the rest of the line is skipped, so it counts even if the
            // skip ends the loop.
            map->map[j++] = SCALA_UNMAPPED;
            if (!in.SkipRestOfLine())
                break;
        } else {
            int32_t degree = 0;
            if (!in.ReadInt(degree))
                break; // the stream ended inside the number
            map->map[j++] = LowByte(degree);
        }
    }
    // Reached after a break too: a list that ends early still succeeds.
    return 0;
}
