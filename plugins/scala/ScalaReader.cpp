/*
 * Scans the text one character at a time, with the unread character held in look_ and shared by
 * all the methods. Start must succeed before the others are used, since it alone checks the file
 * pointer and loads the first character. The number readers build their values digit by digit and
 * report a stream that ends too early as failure.
 */
#include "plugins/scala/ScalaReader.h"

namespace QndlTidelockScala {

namespace {

constexpr int32_t kIntMax = 2147483647;
constexpr int kMaxFractionDigits = 17; // beyond double precision

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

} // namespace

bool ScalaReader::Start() {
    if (file_ == nullptr)
        return false;
    Advance();
    return !AtEnd();
}

void ScalaReader::SkipSpaces() {
    while (look_ == ' ')
        Advance();
}

bool ScalaReader::SkipRestOfLine() {
    while (look_ != '\n' && look_ != '\r') {
        // Without this test the loop would never finish on a last line that has no line end, as
        // look_ stays EOF.
        if (AtEnd())
            return false;
        Advance();
    }
    const int end = look_;
    Advance();
    // CR LF counts as one line end; leaving the LF would make it look like an extra empty line.
    if (end == '\r' && look_ == '\n')
        Advance();
    return true;
}

void ScalaReader::SkipCommentLines() {
    while (look_ == '!') {
        if (!SkipRestOfLine())
            return;
    }
}

bool ScalaReader::ReadInt(int32_t& value) {
    SkipSpaces();
    if (AtEnd())
        return false;
    int32_t v = 0;
    while (IsDigit(look_)) {
        const int32_t digit = look_ - '0';
        // The test runs before the multiplication, so the signed value cannot overflow. With v at
        // 214748364, a digit 7 gives 2147483647 exactly, while an 8 saturates; once saturated, v
        // stays there.
        v = v > (kIntMax - digit) / 10 ? kIntMax : v * 10 + digit;
        Advance();
        if (AtEnd())
            return false;
    }
    value = v;
    // The result is ignored because the number is already complete, even if its line ends with the
    // stream.
    SkipRestOfLine();
    SkipCommentLines();
    return true;
}

bool ScalaReader::ReadFloat(Number& number, bool skipLine) {
    SkipSpaces();
    if (AtEnd())
        return false;
    double integerPart = 0.0;
    while (IsDigit(look_)) {
        // Summed as a double, so a long run of digits cannot overflow an integer here; the caller
        // limits it.
        integerPart = integerPart * 10.0 + (look_ - '0');
        Advance();
        if (AtEnd())
            return false;
    }
    double fraction = 0.0;
    double scale = 1.0;
    bool hadPoint = false;
    if (look_ == '.') {
        hadPoint = true;
        Advance();
        if (AtEnd())
            return false;
        int digits = 0;
        while (IsDigit(look_)) {
            // Further digits are consumed but not counted, so they are not left as look-ahead for
            // the caller.
            if (digits < kMaxFractionDigits) {
                fraction = fraction * 10.0 + (look_ - '0');
                scale *= 10.0;
                ++digits;
            }
            Advance();
            if (AtEnd())
                return false;
        }
    }
    number.integerPart = integerPart;
    // For "701.955" the fraction is 955 and scale 1000, giving 701 + 0.955.
    number.value = integerPart + fraction / scale;
    number.hadPoint = hadPoint;
    if (skipLine) {
        SkipRestOfLine();
        SkipCommentLines();
    }
    return true;
}

} // namespace QndlTidelockScala
