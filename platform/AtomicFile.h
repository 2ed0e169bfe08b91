#pragma once
// Small whole-file reads and crash-safe whole-file writes.
#include <string>
#include <sys/types.h>

namespace QN {

enum class ReadResult { Ok, Missing, Failed };

// Reads a regular file of at most maxBytes bytes whole, never waiting on what else may sit at
// the path (a FIFO, a device). Missing when it does not exist; Failed when it cannot be read,
// is not a regular file or is larger.
ReadResult ReadSmallFile(const std::string& path, size_t maxBytes, std::string& contents);

// Creates path and its missing parents with mode (before the umask), like mkdir -p.
bool MakeFolders(const std::string& path, mode_t mode);

// Replaces path by contents so that readers see the old file or the new one, never a part:
// a temporary file in the same folder, fsync, rename, then fsync of the folder. The temporary
// file is removed on failure.
bool WriteFileAtomically(const std::string& path, const std::string& contents);

} // namespace QN
