/*
 * Loads a resource in the constructor: the name is checked, the bundle folder found, and the
 * opened file's type and size tested before a buffer of that size is filled. The members are set
 * only after a complete read, so an earlier exit leaves the object empty; the destructor frees the
 * buffer.
 */
#include "platform/FileLoader.h"

#include "platform/BundlePath.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

namespace QN {

namespace {

// Resources are scripts, images and fonts; anything larger is not one of ours.
constexpr off_t kMaxResourceBytes = off_t(256) * 1024 * 1024;

// Reads exactly size bytes; false on an error or an early end of file.
bool ReadWhole(int fd, unsigned char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // A result of 0 means the file ended before the size measured by fstat.
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

} // namespace

bool FileLoader::IsSafeName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '/')
        return false;
    const char* component = name;
    while (true) {
        const char* end = std::strchr(component, '/');
        const size_t length = end ? static_cast<size_t>(end - component) : std::strlen(component);
        // Only a component of exactly two dots is refused: "a..b/c" passes, "a/../b" does not.
        if (length == 2 && component[0] == '.' && component[1] == '.')
            return false;
        if (end == nullptr)
            return true;
        component = end + 1;
    }
}

FileLoader::FileLoader(const char* name, const char* bundlePath)
{
    if (!IsSafeName(name))
        return;
    const std::string bundle = bundlePath != nullptr ? std::string(bundlePath) : GetBundlePath();
    if (bundle.empty())
        return;
    const std::string path = bundle + "/Contents/Resources/" + name;

    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    // An empty file counts as a failure, so a loader that holds data has a size of at least 1.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        info.st_size > kMaxResourceBytes) {
        close(fd);
        return;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    unsigned char* data = new (std::nothrow) unsigned char[size];
    if (data != nullptr && ReadWhole(fd, data, size)) {
        mData = data;
        mSize = size;
    } else {
        delete[] data;
    }
    close(fd);
}

FileLoader::~FileLoader()
{
    delete[] mData;
}

} // namespace QN
