#pragma once
// WAV output through libsndfile: 32-bit float samples, one channel per signal.
#include <string>
#include <vector>

namespace TLHost {

class AtomicFile;

// Writes into file.tempPath() (the caller commits). All signals must have the same length and
// there must be at least one. Throws Error naming file.path().
void writeWav(AtomicFile& file, const std::vector<std::vector<float>>& channels, double sampleRate);
// Writes path through a temporary file and renames it into place.
void writeWav(const std::string& path, const std::vector<std::vector<float>>& channels, double sampleRate);

} // namespace TLHost
