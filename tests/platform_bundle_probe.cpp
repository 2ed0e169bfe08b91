// A module laid out as a bundle's: shows what the platform layer finds from inside one.
#include "platform/BundlePath.h"
#include "platform/FileLoader.h"

#include <string>

extern "C" __attribute__((visibility("default"))) const char* ProbeBundlePath()
{
    static std::string path;
    path = QN::GetBundlePath();
    return path.c_str();
}

// Bytes of a resource of this module's own bundle; 0 when nothing was loaded.
extern "C" __attribute__((visibility("default"))) unsigned long ProbeResourceSize(const char* name)
{
    QN::FileLoader loader(name);
    return loader.Data() != nullptr ? static_cast<unsigned long>(loader.Size()) : 0;
}
