#include "platform/Log.h"

#include <syslog.h>

#include <cstring>
#include <mutex>

namespace {

// Fixed slots so that logging never allocates. The lock is held only for one bounded copy; it
// can make the audio thread wait for another printing thread, acceptable because Lua print is a
// user debugging aid, not part of any signal path.
struct LogHistory {
    std::mutex mutex; // taken by every logging thread and by readers of the history
    char lines[QN::kLogHistoryLines][QN::kLogHistoryLineBytes] = {}; // under mutex: any logging thread
    size_t next = 0;  // under mutex: the slot the next line goes to
    size_t count = 0; // under mutex: slots in use
};

LogHistory& History()
{
    static LogHistory history;
    return history;
}

} // namespace

void logToNSLog(const char* text)
{
    if (text == nullptr)
        return;
    syslog(LOG_NOTICE, "%s", text);

    LogHistory& history = History();
    std::lock_guard<std::mutex> lock(history.mutex);
    char* slot = history.lines[history.next];
    const size_t length = strnlen(text, QN::kLogHistoryLineBytes - 1);
    std::memcpy(slot, text, length);
    slot[length] = '\0';
    history.next = (history.next + 1) % QN::kLogHistoryLines;
    if (history.count < QN::kLogHistoryLines)
        ++history.count;
}

namespace QN {

std::vector<std::string> RecentLogLines()
{
    LogHistory& history = History();
    std::lock_guard<std::mutex> lock(history.mutex);
    std::vector<std::string> lines;
    lines.reserve(history.count);
    const size_t first = (history.next + kLogHistoryLines - history.count) % kLogHistoryLines;
    for (size_t i = 0; i < history.count; ++i)
        lines.emplace_back(history.lines[(first + i) % kLogHistoryLines]);
    return lines;
}

void ClearRecentLogLines()
{
    LogHistory& history = History();
    std::lock_guard<std::mutex> lock(history.mutex);
    history.next = 0;
    history.count = 0;
}

} // namespace QN
