/*
 * Computes a key's frequency in two legs that meet at the middle note. The first starts at the
 * reference key and divides out its degree ratio and its whole periods to get the middle note's
 * frequency; the second applies the wanted key's ratio and periods to that. Both legs use SplitKey
 * to find the map entry and the period count, and ScalaDegreeRatio to read the scale.
 */
#include <cmath>
#include <cstdint>
#include <cstring>

#include "plugins/scala/Scala.h"

namespace {

// Keys this far from the middle note are refused: the period loops below stay short.
constexpr int64_t kMaxKeyDistance = 4096;

// dk = periods * m + index with 0 <= index < m.
void SplitKey(int64_t dk, int64_t m, int64_t& periods, int64_t& index) {
    // Division truncates toward zero, so negative distances need the correction below: dk = -1
    // with m = 12 gives 0 and -1, which becomes period -1, index 11.
    periods = dk / m;
    index = dk % m;
    if (index < 0) {
        index += m;
        --periods;
    }
}

} // namespace

extern "C" double ScalaDegreeRatio(const ScalaScale* scale, int k) {
    if (scale == nullptr || k < 0 || k > scale->count || k > SCALA_MAX_DEGREES)
        return 0.0;
    if (k == 0)
        return 1.0;
    const ScalaDegree& degree = scale->degree[k - 1];
    if (degree.second < 0) {
        // The conversion to double comes before the negation, because negating the lowest int32
        // value would overflow. A stored 3 and -2 give 1.5.
        return static_cast<double>(degree.first) / -static_cast<double>(degree.second);
    }
    double octaves;
    static_assert(sizeof octaves == sizeof degree, "degree holds a float64");
    // The two words together are one float64 counted in octaves: 1200 cents is stored as 1.0 and
    // gives the ratio 2.
    std::memcpy(&octaves, &degree, sizeof octaves);
    return std::exp2(octaves);
}

extern "C" int ScalaCalculateFrequency(int key, double* frequency, const ScalaScale* scale,
                                       const ScalaKeyboardMap* map) {
    if (frequency == nullptr || scale == nullptr || map == nullptr)
        return 1;
    const int64_t n = scale->count;
    const int64_t m = map->mapSize;
    if (n < 0 || n > SCALA_MAX_DEGREES)
        return 1;
    // A map without entries is refused here; SplitKey would otherwise divide by zero.
    if (m == 0 || m > SCALA_MAX_MAP_SIZE)
        return 1;

    const int64_t middle = map->middleNote;
    int64_t periods = 0;
    int64_t index = 0;
    SplitKey(static_cast<int64_t>(map->referenceNote) - middle, m, periods, index);
    const int64_t referenceDegree = map->map[index];
    if (referenceDegree == SCALA_UNMAPPED)
        return 1;
    if (map->octaveDegree == 0 || map->octaveDegree > n || referenceDegree > n)
        return 1;

    const double octave = ScalaDegreeRatio(scale, map->octaveDegree);
    const double referenceRatio = ScalaDegreeRatio(scale, static_cast<int>(referenceDegree));
    // The negated comparisons also refuse NaN. Both values are used as divisors below.
    if (!(octave > 0.0) || !(referenceRatio > 0.0) || !std::isfinite(octave) || !std::isfinite(referenceRatio)) {
        return 1;
    }
    // Only one of the two loops runs, depending on the sign of periods. A reference key one period
    // below the middle note has periods = -1, so the frequency is multiplied by the octave once.
    double middleFrequency = map->referenceFrequency / referenceRatio;
    for (int64_t p = 0; p < periods; ++p)
        middleFrequency /= octave;
    for (int64_t p = 0; p > periods; --p)
        middleFrequency *= octave;

    const int64_t dk = static_cast<int64_t>(key) - middle;
    if (dk > kMaxKeyDistance || dk < -kMaxKeyDistance)
        return 1;
    SplitKey(dk, m, periods, index);
    const int64_t degree = map->map[index];
    if (degree == SCALA_UNMAPPED) {
        *frequency = 0.0;
        return 0;
    }
    if (degree > n)
        return 1;
    const double ratio = ScalaDegreeRatio(scale, static_cast<int>(degree));
    if (!(ratio > 0.0))
        return 1;

    double result = middleFrequency * ratio;
    for (int64_t p = 0; p < periods; ++p)
        result *= octave;
    for (int64_t p = 0; p > periods; --p)
        result /= octave;
    // The reference frequency is not checked earlier, so a negative or non-finite one is caught
    // here, as is overflow in the period loops.
    if (!std::isfinite(result) || !(result >= 0.0))
        return 1;
    *frequency = result;
    return 0;
}
