/*
 * Finds, lists and creates the per-product skin folders under the user and local support folders.
 * Lookup and listing both build on GetSkinFolder and go through the user domain first. Failure is
 * reported by an empty string or an unchanged list, which callers must check for.
 */
#include "editors/SkinFolders.h"

#include "platform/SupportFolders.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QN {

namespace {

constexpr const char kBundleSuffix[] = ".bundle";
// sizeof counts the terminating zero, so 8 - 1 gives the 7 visible characters.
constexpr size_t kBundleSuffixLength = sizeof(kBundleSuffix) - 1;

bool Readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

} // namespace

// These are plain substring tests, so "a..b" is refused as well as "..".
bool IsSafeSkinName(const std::string& skin) {
    return !skin.empty() && skin.find('/') == std::string::npos && skin.find("..") == std::string::npos;
}

std::string GetSkinFolder(short domain, const std::string& product) {
    const std::string support = GetApplicationSupportFolder(domain);
    if (support.empty())
        return {};
    return support + "/Quendel/" + product + "/Skins";
}

std::string LocateSkinBundle(const std::string& skin, short domain, const std::string& product) {
    if (!IsSafeSkinName(skin) || product.find('/') != std::string::npos)
        return {};
    const std::string folder = GetSkinFolder(domain, product);
    if (folder.empty())
        return {};
    // The exact name wins over the suffixed one: "Blue" is tried as "Blue" and only then as
    // "Blue.bundle".
    std::string path = folder + "/" + skin;
    if (!Readable(path))
        path += kBundleSuffix;
    return Readable(path) ? path : std::string();
}

// A user's skin hides one of the same name in the local domain.
std::string LocateSkinBundle(const std::string& skin, const std::string& product) {
    std::string path = LocateSkinBundle(skin, kUserDomain, product);
    if (path.empty())
        path = LocateSkinBundle(skin, kLocalDomain, product);
    return path;
}

void GetSkinsInDomain(std::vector<std::string>& list, short domain, const std::string& product) {
    const std::string folder = GetSkinFolder(domain, product);
    if (folder.empty())
        return;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        // lstat: only entries that are folders themselves count, not links to folders.
        if (lstat((folder + "/" + name).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        // The strict comparison keeps an entry named just ".bundle" from becoming an empty name;
        // "Blue.bundle" has 11 characters and is cut to 4.
        if (name.size() > kBundleSuffixLength &&
            name.compare(name.size() - kBundleSuffixLength, kBundleSuffixLength, kBundleSuffix) == 0)
            name.resize(name.size() - kBundleSuffixLength);
        list.push_back(name);
    }
    closedir(dir);
}

// Appends without merging, so a skin present in both domains is listed twice.
void GetSkins(std::vector<std::string>& list, const std::string& product) {
    GetSkinsInDomain(list, kUserDomain, product);
    GetSkinsInDomain(list, kLocalDomain, product);
}

std::string CreateFolder(const std::string& parent, const std::string& name) {
    if (parent.empty() || name.empty())
        return {};
    const std::string path = parent + "/" + name;
    if (mkdir(path.c_str(), 0755) == 0)
        return path;
    struct stat info {};
    // errno is tested before stat runs, since stat could overwrite it. An existing folder counts
    // as success, which makes repeated calls harmless.
    if (errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return path;
    return {};
}

void CreateSkinFolder(short domain, const std::string& product) {
    const std::string support = GetApplicationSupportFolder(domain);
    struct stat info {};
    if (support.empty() || stat(support.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    // Works from the inside out; if one level fails, its empty result makes the outer calls return
    // without creating anything.
    CreateFolder(CreateFolder(CreateFolder(support, "Quendel"), product), "Skins");
}

} // namespace QN
