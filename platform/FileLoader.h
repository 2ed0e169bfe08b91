#pragma once
// Reads one resource file of a bundle whole into memory (layout scripts, "midi.lua", images).
#include <cstddef>

namespace QN {

class FileLoader {
public:
    // Loads "<bundle>/Contents/Resources/<name>"; bundlePath none means this module's own
    // bundle. Names are bundle-relative: an absolute name or one with a ".." component loads
    // nothing. On any failure the loader holds no data and size 0.
    explicit FileLoader(const char* name, const char* bundlePath = nullptr);
    ~FileLoader();
    FileLoader(const FileLoader&) = delete;
    FileLoader& operator=(const FileLoader&) = delete;

    // The file's bytes, not NUL-terminated; none when nothing was loaded.
    const unsigned char* Data() const { return mData; }
    const char* Chars() const { return reinterpret_cast<const char*>(mData); }
    // Bytes in Data().
    size_t Size() const { return mSize; }

    // Whether a resource name stays inside the resource folder.
    static bool IsSafeName(const char* name);

private:
    unsigned char* mData = nullptr;
    size_t mSize = 0;
};

} // namespace QN
