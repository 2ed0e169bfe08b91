#pragma once
// Moving a state blob through a host's stream. Host streams may accept fewer bytes than asked,
// fail part-way, or be unable to seek, so both directions loop and check every answer.
#include "pluginterfaces/base/ibstream.h"

#include <cstdint>
#include <vector>

namespace QN {

// Largest state blob written or accepted (bytes); far above any plug-in's chunks.
constexpr uint64_t kMaxStateBytes = uint64_t(64) << 20;

// Writes all size bytes; false when the stream refuses, reports nothing written, or reports more
// than it was given.
bool WriteStream(Steinberg::IBStream* stream, const char* data, uint64_t size);

// Reads from the stream's position to its end into out. Reading stops at the first call that
// delivers 0 bytes or fails (bytes of a failed call are not kept). False, with out empty, when
// the stream holds more than limit bytes.
bool ReadStream(Steinberg::IBStream* stream, std::vector<char>& out, uint64_t limit = kMaxStateBytes);

} // namespace QN
