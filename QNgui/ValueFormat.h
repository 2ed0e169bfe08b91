#pragma once
// printf formats for shown values, as text fields take them from the layout scripts. A script's
// format is outside input: only a format with exactly one floating-point conversion and a
// bounded width and precision is used, and it is printed into the caller's buffer size.
#include <cstddef>
#include <string>

namespace QN {

// Widest field and longest precision a format may ask for.
constexpr int kMaxFormatWidth = 64;
constexpr int kMaxFormatPrecision = 16;

// True for text around one conversion %[flags][width][.precision](f|F|e|E|g|G|a|A) with flags
// from "-+ #0", width <= kMaxFormatWidth, precision <= kMaxFormatPrecision, and "%%" anywhere.
// No '*', no length modifier, no other conversion.
bool IsValidValueFormat(const std::string& format);

// Prints value with a valid format into text (size bytes, always terminated); false, and an
// empty text, for an invalid format.
bool FormatValue(char* text, size_t size, const std::string& format, double value);

} // namespace QN
