#ifndef TIDELOCK_PLUGINS_SCALA_SCALA_H
#define TIDELOCK_PLUGINS_SCALA_SCALA_H

/* Scala scale and keyboard mapping records and their readers. The records are saved byte for
   byte in state and sent as property values, so their layout is fixed (little-endian). Every
   function answers 0 for success and 1 for an error. */

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SCALA_MAX_DEGREES 1024
#define SCALA_MAX_MAP_SIZE 135
#define SCALA_UNMAPPED 255

/* A degree is told apart by its second word: cents form = the float64 interval in octaves
   (cents / 1200, never negative, so the upper word is >= 0); ratio form = numerator n in the
   first word and -d (always negative) in the second. */
typedef struct ScalaDegree {
    int32_t first;
    int32_t second;
} ScalaDegree;

typedef struct ScalaScale {
    int32_t count;                         /* degrees N, 0..1024 */
    int32_t reserved;                      /* zero */
    ScalaDegree degree[SCALA_MAX_DEGREES]; /* degree k + 1 at index k */
} ScalaScale;

typedef struct ScalaKeyboardMap {
    uint8_t mapSize;       /* m, 0..135 */
    uint8_t firstNote;     /* read, not used */
    uint8_t lastNote;      /* read, not used */
    uint8_t middleNote;    /* key of map entry 0 */
    uint8_t referenceNote; /* key whose frequency is given */
    uint8_t reserved[3];
    double referenceFrequency;       /* Hz */
    uint8_t octaveDegree;            /* scale degree that forms the period */
    uint8_t map[SCALA_MAX_MAP_SIZE]; /* scale degree of key middle + j; 255 unmapped */
} ScalaKeyboardMap;

int ScalaParseScale(FILE* file, ScalaScale* scale);
int ScalaParseKeyboardMapping(FILE* file, ScalaKeyboardMap* map);
int ScalaGetScaleDescription(FILE* file, char* buffer, size_t size);

/* Frequency of a MIDI key in Hz; an unmapped key succeeds with 0 Hz. On error the frequency is
   left unchanged. */
int ScalaCalculateFrequency(int key, double* frequency, const ScalaScale* scale, const ScalaKeyboardMap* map);

/* Copy a record received from outside (state chunk, property value) of `size` bytes; refused when
   too short or when the count is outside 0..1024 / the map size above 135. */
int ScalaCopyScale(const void* data, size_t size, ScalaScale* scale);
int ScalaCopyKeyboardMap(const void* data, size_t size, ScalaKeyboardMap* map);

/* Interval ratio of degree k (k = 0 is the unison) of a scale; 0 when k is out of range. */
double ScalaDegreeRatio(const ScalaScale* scale, int k);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(ScalaDegree) == 8, "degree layout");
static_assert(sizeof(ScalaScale) == 8200, "scale record layout");
static_assert(offsetof(ScalaScale, degree) == 8, "scale record layout");
static_assert(sizeof(ScalaKeyboardMap) == 152, "keyboard map layout");
static_assert(offsetof(ScalaKeyboardMap, referenceNote) == 4, "keyboard map layout");
static_assert(offsetof(ScalaKeyboardMap, referenceFrequency) == 8, "keyboard map layout");
static_assert(offsetof(ScalaKeyboardMap, octaveDegree) == 16, "keyboard map layout");
static_assert(offsetof(ScalaKeyboardMap, map) == 17, "keyboard map layout");
#endif

#endif /* TIDELOCK_PLUGINS_SCALA_SCALA_H */
