/*
 * Works out where add-ons are installed and lists the Lua scripts found there. GetScripts runs
 * AppendScriptsOf on the user's folder and then on the local one, both adding to the caller's list
 * without clearing it. An empty folder path means there is none, and is skipped rather than turned
 * into a path at the root.
 */
#include "platform/SupportFolders.h"

#include "platform/BundlePath.h"
#include "platform/UserFolders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace QN {

namespace {

bool IsScriptName(const char* name)
{
    const size_t length = std::strlen(name);
    // The length test must come first, or name + length - 4 could point before the name. A bare
    // ".lua" is refused.
    return length > 4 && std::strcmp(name + length - 4, ".lua") == 0;
}

} // namespace

std::string GetApplicationSupportFolder(short domain)
{
    switch (domain) {
    case kUserDomain:
        return GetDataHome();
    case kLocalDomain:
        return "/usr/local/share";
    default:
        return {};
    }
}

void AppendScriptsOf(std::vector<std::string>& paths, const std::string& supportFolder,
                     const std::string& name)
{
    if (supportFolder.empty())
        return;
    const std::string folder = supportFolder + "/Quendel/" + name + "/Scripts";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        if (!IsScriptName(entry->d_name))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        // Regular files only: a FIFO or device named *.lua would block or flood the loader.
        struct stat info {};
        // stat follows symbolic links, so a link to a regular file counts and a dangling one is
        // skipped.
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (access(path.c_str(), R_OK) != 0)
            continue;
        paths.push_back(path);
    }
    closedir(dir);
}

void GetScripts(std::vector<std::string>& paths, const std::string& name)
{
    // A script present in both domains is listed twice, the user's copy first.
    AppendScriptsOf(paths, GetApplicationSupportFolder(kUserDomain), name);
    AppendScriptsOf(paths, GetApplicationSupportFolder(kLocalDomain), name);
}

std::vector<std::string> GetFontFolders()
{
    // The folders are not checked for existence, so callers must expect missing ones.
    std::vector<std::string> folders{"/usr/local/share/fonts"};
    const std::string dataHome = GetDataHome();
    if (!dataHome.empty())
        folders.push_back(dataHome + "/fonts");
    folders.push_back("/usr/share/fonts");
    const std::string bundle = GetBundlePath();
    if (!bundle.empty())
        folders.push_back(bundle + "/Contents/Resources/fonts");
    return folders;
}

} // namespace QN
