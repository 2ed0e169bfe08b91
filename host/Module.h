#pragma once
// A loaded VST 3 module: the bundle's shared object opened the way a Linux host opens it
// (dlopen, ModuleEntry, GetPluginFactory), its factory and its class list. Tear-down releases the
// factory, calls ModuleExit and closes the library. Instances keep their module alive through
// the shared pointer.
#include <memory>
#include <string>
#include <vector>

#include "host/ClassRecord.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace TLHost {

class Module {
public:
    // Throws Error naming the bundle, the library or the symbol that failed.
    explicit Module(const std::string& bundlePath);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    static std::shared_ptr<Module> load(const std::string& bundlePath);

    // "X.vst3" folder -> "X.vst3/Contents/x86_64-linux/X.so"; a path to a regular file is
    // taken as the library itself. Throws Error when neither exists.
    static std::string resolveLibraryPath(const std::string& bundlePath);

    const std::string& bundlePath() const { return m_bundlePath; }
    const std::string& libraryPath() const { return m_libraryPath; }
    const FactoryRecord& factoryInfo() const { return m_factoryInfo; }
    const std::vector<ClassRecord>& classes() const { return m_classes; }

    // The class at a factory index; throws Error when out of range.
    const ClassRecord& classAt(int32_t index) const;
    // A class named by its factory index ("0"), its 32-digit class id, or its name (the first
    // "Audio Module Class" of that name, else the first class of that name). Throws Error.
    const ClassRecord& findClass(const std::string& nameIndexOrCid) const;

    // The factory, owned by the module (no reference is added).
    Steinberg::IPluginFactory* factory() const { return m_factory; }
    // An exported symbol of the library, or nullptr.
    void* symbol(const char* name) const;

private:
    void readClasses();
    void unload();

    std::string m_bundlePath;
    std::string m_libraryPath;
    void* m_handle = nullptr;
    bool m_entered = false; // ModuleEntry answered true
    Steinberg::IPluginFactory* m_factory = nullptr;
    FactoryRecord m_factoryInfo;
    std::vector<ClassRecord> m_classes;
};

} // namespace TLHost
