#pragma once
// The line logger behind the Lua print function: the system log, plus a short in-memory history
// of recent lines that tests and diagnostics can read.
#include <string>
#include <vector>

// Writes text as one entry to the system log (syslog, notice level) and into the history.
// Any thread, the audio thread included (Lua print runs there); null is ignored.
void logToNSLog(const char* text);

namespace QN {

// Lines kept in the history; older lines are overwritten.
constexpr size_t kLogHistoryLines = 64;
// Bytes kept of each line in the history (the system log gets the whole line).
constexpr size_t kLogHistoryLineBytes = 512;

// The kept lines, oldest first.
std::vector<std::string> RecentLogLines();
void ClearRecentLogLines();

} // namespace QN
