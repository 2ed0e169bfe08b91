/*
 * Turns a Scala scale file into a ScalaScale, reading characters through ScalaReader: description
 * line, note count, then one pitch per note. A pitch with a decimal point is taken as cents and
 * stored as octaves, any other as a ratio of two integers. The result is 0 on success and 1 on
 * failure.
 */
#include <cstring>

#include "plugins/scala/Scala.h"
#include "plugins/scala/ScalaReader.h"

using QndlTidelockScala::ScalaReader;

namespace {

constexpr double kIntMax = 2147483647.0;

// Writes the octave value over the bytes of the degree, so its two integers are not separate
// numbers in this form. 600.0 cents is stored as the double 0.5.
void StoreCents(ScalaDegree& degree, double cents) {
    const double octaves = cents / 1200.0;
    std::memcpy(&degree, &octaves, sizeof degree);
}

} // namespace

extern "C" int ScalaParseScale(FILE* file, ScalaScale* scale) {
    if (scale == nullptr)
        return 1;
    // Clearing comes before any reading, so an unreadable file leaves a scale with no degrees.
    scale->count = 0;
    scale->reserved = 0;

    ScalaReader in(file);
    if (!in.Start())
        return 1;
    in.SkipCommentLines();
    if (!in.SkipRestOfLine())
        return 1;          // the description
    in.SkipCommentLines(); // comments may also stand before the count

    int32_t count = 0;
    if (!in.ReadInt(count))
        return 1;
    if (count == 0)
        return 0;
    // ReadInt never gives a negative number, so the upper bound alone keeps the loop inside the
    // degree array.
    if (count > SCALA_MAX_DEGREES)
        return 1;
    scale->count = count;

    for (int32_t k = 0; k < count; ++k) {
        in.SkipCommentLines();
        ScalaReader::Number number;
        if (!in.ReadFloat(number, false))
            return 1;
        ScalaDegree& degree = scale->degree[k];
        // The slash is tested first: "3.0/2" is a ratio despite its point, while "701.955" is
        // cents.
        if (in.Peek() != '/' && number.hadPoint) {
            StoreCents(degree, number.value);
            in.SkipRestOfLine();
            continue;
        }
        // The limit comes before the cast because converting a double outside the int32_t range is
        // undefined.
        const int32_t numerator =
            number.integerPart >= kIntMax ? static_cast<int32_t>(kIntMax) : static_cast<int32_t>(number.integerPart);
        int32_t denominator = 1;
        // For "3/2" the look-ahead is the slash, and ReadInt then takes the 2 and the rest of the
        // line. A plain "2" keeps denominator 1, giving 2/1.
        if (in.Peek() == '/') {
            in.Advance();
            if (!in.ReadInt(denominator))
                return 1;
            if (denominator == 0)
                return 1;
        } else {
            in.SkipRestOfLine();
        }
        // A line without digits, or one starting with a minus sign, also arrives here with
        // numerator 0 and fails.
        if (numerator == 0)
            return 1; // a zero ratio has no pitch
        degree.first = numerator;
        // The denominator is kept negated, so 3/2 is stored as 3 and -2.
        degree.second = -denominator;
    }
    return 0;
}
