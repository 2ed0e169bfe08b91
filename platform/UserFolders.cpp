/*
 * Finds the user's base folders from the environment, falling back on the password database for
 * the home folder. The config and data folders share one route: their own variable first, then the
 * home folder plus a fixed tail, and an empty home gives an empty result.
 */
#include "platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace QN {

namespace {

// The XDG rules ignore relative values; so do we.
bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

std::string FromEnvironmentOrHome(const char* variable, const char* homeRelative)
{
    const char* value = std::getenv(variable);
    if (IsAbsolute(value))
        return value;
    const std::string home = GetHomeFolder();
    if (home.empty())
        return {};
    return home + homeRelative;
}

} // namespace

std::string GetHomeFolder()
{
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home))
        return home;

    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no limit.
    if (bufferSize <= 0)
        bufferSize = 16384;
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry gives 0 and a null result, so both are tested. The entry's strings
    // lie in buffer, which must outlive the copy of pw_dir.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr)
        return {};
    if (!IsAbsolute(result->pw_dir))
        return {};
    return result->pw_dir;
}

std::string GetConfigHome()
{
    return FromEnvironmentOrHome("XDG_CONFIG_HOME", "/.config");
}

std::string GetDataHome()
{
    return FromEnvironmentOrHome("XDG_DATA_HOME", "/.local/share");
}

} // namespace QN
