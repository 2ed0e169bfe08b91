/*
 * Searches folders depth first for an exact file name. A hit directly in a folder wins before its
 * subfolders are opened, and the first hit ends the search. A folder that cannot be opened counts
 * as holding nothing.
 */
#include "platform/FontFiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QN {

namespace {

bool IsReadableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string FindFileInFolder(const std::string& folder, const std::string& name, int maxDepth) {
    if (folder.empty() || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return {};
    const std::string direct = folder + "/" + name;
    if (IsReadableFile(direct))
        return direct;
    // Tested after the direct check, so with maxDepth 3 "folder/a/b/c/name" is still found: the
    // call for c runs with 0, looks for the file and goes no deeper.
    if (maxDepth <= 0)
        return {};
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return {};
    std::string found;
    while (const dirent* entry = readdir(dir)) {
        const std::string child = entry->d_name;
        if (child == "." || child == "..")
            continue;
        const std::string path = folder + "/" + child;
        // Symbolic links to folders are not followed, so a loop of links cannot trap the search.
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !IsFolder(path))
            continue;
        found = FindFileInFolder(path, name, maxDepth - 1);
        // Leaves the loop rather than returning, so closedir still runs.
        if (!found.empty())
            break;
    }
    closedir(dir);
    return found;
}

std::string FindFileInFolders(const std::vector<std::string>& folders, const std::string& name) {
    for (const std::string& folder : folders) {
        std::string path = FindFileInFolder(folder, name);
        if (!path.empty())
            return path;
    }
    return {};
}

} // namespace QN
