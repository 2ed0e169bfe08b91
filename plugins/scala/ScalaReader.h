#pragma once

#include <cstdint>
#include <cstdio>

namespace QndlTidelockScala {

// Character reader of the Scala text formats with one character of look-ahead. Lines end with
// LF, CR LF or a lone CR; blanks are spaces only; comment lines begin with "!".
class ScalaReader {
public:
    struct Number {
        double integerPart = 0.0;
        double value = 0.0;
        bool hadPoint = false;
    };

    explicit ScalaReader(FILE* file) : file_(file) {}

    bool Start(); // reads the first character; false for an empty stream
    int Peek() const { return look_; }
    bool AtEnd() const { return look_ == EOF; }
    void Advance() { look_ = std::fgetc(file_); }

    void SkipSpaces();
    // Consumes up to and including the line end; false when the stream ends first.
    bool SkipRestOfLine();
    // Skips whole lines that begin with "!", stopping at the end of the stream.
    void SkipCommentLines();
    // An unsigned decimal integer (saturating at INT32_MAX), then the rest of its line and the
    // comment lines after it. A line without digits reads as 0. Fails when the stream ends before
    // or inside the digits.
    bool ReadInt(int32_t& value);
    // Digits with an optional "." and fraction; fails when the stream ends before or inside the
    // number. Leaves the character after the number as look-ahead unless skipLine.
    bool ReadFloat(Number& number, bool skipLine);

private:
    FILE* file_;
    int look_ = EOF;
};

} // namespace QndlTidelockScala
