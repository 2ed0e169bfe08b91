/*
 * Finds the bundle folder by asking the dynamic linker which file holds this code, resolving that
 * path and peeling components off its end. The layout check works on the path string alone and
 * never touches the disk.
 */
#include "platform/BundlePath.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

namespace QN {

namespace {

// The address dladdr resolves to the module that holds this file.
void ModuleAnchor() {}

// Splits off the last path component: folder := everything before the last '/'.
bool SplitLast(const std::string& path, std::string& folder, std::string& leaf)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    folder = path.substr(0, slash);
    leaf = path.substr(slash + 1);
    return !leaf.empty();
}

bool EndsWith(const std::string& text, const char* suffix)
{
    const std::string tail(suffix);
    // Strictly longer, so a folder named just ".vst3" does not pass.
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::string BundlePathOfModule(const std::string& modulePath)
{
    std::string archFolder, moduleName, contents, archName, bundle, contentsName, bundleName, parent;
    // "/a/X.vst3/Contents/x86_64-linux/X.so" leaves bundle as "/a/X.vst3"; a path that begins with
    // "X.vst3" fails the last split for want of a slash.
    if (!SplitLast(modulePath, archFolder, moduleName) || !SplitLast(archFolder, contents, archName) ||
        !SplitLast(contents, bundle, contentsName) || !SplitLast(bundle, parent, bundleName))
        return {};
    if (archName != "x86_64-linux" || contentsName != "Contents" || !EndsWith(bundleName, ".vst3"))
        return {};
    return bundle;
}

std::string GetBundlePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModuleAnchor), &info) == 0 || info.dli_fname == nullptr)
        return {};
    char resolved[PATH_MAX];
    // Follows symbolic links, so the layout is checked on the module's real location.
    if (realpath(info.dli_fname, resolved) == nullptr)
        return {};
    return BundlePathOfModule(resolved);
}

} // namespace QN
