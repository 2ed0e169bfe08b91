#pragma once
// Text-valued properties: their size is the text and its NUL. The property channel refuses a
// reader's buffer smaller than that size before GetProperty copies, and hands writes to
// QN::PropertyString, which reads at most the bytes written.
#include <cstdint>
#include <cstring>
#include <string>

namespace QN {

// AudioUnit's global scope, the one the plug-ins' own properties live in.
constexpr uint32_t kGlobalScope = 0;

inline uint32_t TextPropertySize(const std::string& text) { return static_cast<uint32_t>(text.size() + 1); }

// data holds at least TextPropertySize(text) bytes.
inline void CopyTextProperty(const std::string& text, void* data) { std::memcpy(data, text.c_str(), text.size() + 1); }

} // namespace QN
