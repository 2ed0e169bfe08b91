#pragma once
// The suite's user preferences: one typed text file per user, re-read on every get and
// written atomically on every set, so another process sees a write at once.
// File: $XDG_CONFIG_HOME/quendel/Tidelock2.conf (default ~/.config/quendel/Tidelock2.conf).
// Gets and sets may run on any thread; sets within one process are serialised.
#include <string>

// The value of key when it exists and is stored as an integer, else defaultValue.
int GetPrefInt(const char* key, int defaultValue);
// Stores an integer and writes the file at once.
void SetPrefInt(const char* key, int value);
// When key exists and is stored as a string, value := it (at most 1023 bytes); else value stays.
void GetPrefString(const char* key, std::string& value);
// Stores a string and writes the file at once.
void SetPrefString(const char* key, const std::string& value);

namespace QN {

// The preferences file's path now; empty when there is no home folder.
std::string GetPreferencesPath();

} // namespace QN
