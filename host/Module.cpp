/*
 * Loads a VST 3 library, starts it and copies the factory's class descriptions into records, so
 * that later lookups need not ask the factory. The constructor finds the library, opens it, calls
 * ModuleEntry, fetches the factory and reads the classes, in that order. unload goes back through
 * the same stages and serves both the destructor and a constructor that fails halfway. classAt and
 * findClass then work on the stored records alone.
 */
#include "host/Module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <strings.h>

#include <cctype>
#include <cstring>

#include "host/Error.h"
#include "host/StringConvert.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace TLHost {

using namespace Steinberg;

namespace {

using ModuleEntryFn = bool (*)(void*);
using ModuleExitFn = bool (*)();
using GetFactoryFn = IPluginFactory* (*)();

// stat follows symbolic links, so a link to a directory counts as one. A path that cannot be
// examined gives false.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "a/b//" becomes "a/b", while a lone "/" is kept. Without this the search for the last slash
// would yield an empty bundle name.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// 32 hex digits spell the 16 bytes of a class id. The cast is needed because isxdigit is undefined
// for negative char values.
bool isClassId(const std::string& text) {
    if (text.size() != 32)
        return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// At most nine digits, so the value, up to 999999999, fits an int and std::stoi cannot overflow. A
// sign is not accepted, so "-1" is treated as a name.
bool isIndex(const std::string& text) {
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

// A directory "/p/Foo.vst3/" resolves to "/p/Foo.vst3/Contents/x86_64-linux/Foo.so". A regular
// file is taken as the library itself.
std::string Module::resolveLibraryPath(const std::string& bundlePath) {
    if (isDirectory(bundlePath)) {
        const std::string folder = withoutTrailingSlashes(bundlePath);
        const size_t slash = folder.rfind('/');
        std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
        const std::string suffix = ".vst3";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            name.resize(name.size() - suffix.size());
        const std::string library = folder + "/Contents/x86_64-linux/" + name + ".so";
        if (!isRegularFile(library))
            throw Error("bundle " + bundlePath + " has no library Contents/x86_64-linux/" + name + ".so");
        return library;
    }
    if (isRegularFile(bundlePath))
        return bundlePath;
    throw Error("bundle not found: " + bundlePath);
}

std::shared_ptr<Module> Module::load(const std::string& bundlePath) { return std::make_shared<Module>(bundlePath); }

Module::Module(const std::string& bundlePath)
: m_bundlePath(bundlePath), m_libraryPath(resolveLibraryPath(bundlePath)) {
    // Clears any older error, so that the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at some later
    // call. RTLD_LOCAL keeps the plug-in's symbols from being used to resolve those of libraries
    // loaded afterwards.
    m_handle = dlopen(m_libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        throw Error("cannot load " + m_libraryPath + ": " + (why ? why : "unknown dlopen failure"));
    }
    try {
        auto entry = reinterpret_cast<ModuleEntryFn>(symbol("ModuleEntry"));
        if (!entry)
            throw Error(m_libraryPath + ": no exported symbol ModuleEntry");
        // Looked up before ModuleEntry is called, so a library without a factory function is not
        // started at all.
        auto getFactory = reinterpret_cast<GetFactoryFn>(symbol("GetPluginFactory"));
        if (!getFactory)
            throw Error(m_libraryPath + ": no exported symbol GetPluginFactory");
        if (!entry(m_handle))
            throw Error(m_libraryPath + ": ModuleEntry failed");
        // Set only after ModuleEntry succeeded; unload relies on it to call ModuleExit for a
        // started library only.
        m_entered = true;
        m_factory = getFactory();
        if (!m_factory)
            throw Error(m_libraryPath + ": GetPluginFactory returned no factory");
        readClasses();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the stages already reached are
        // undone here.
        unload();
        throw;
    }
}

Module::~Module() { unload(); }

// The order matters: the factory's code lives in the library, so it is released before ModuleExit
// and dlclose. Each stage clears its member, which makes a second call do nothing.
void Module::unload() {
    if (m_factory) {
        m_factory->release();
        m_factory = nullptr;
    }
    if (m_entered) {
        if (auto exitFn = reinterpret_cast<ModuleExitFn>(symbol("ModuleExit")))
            exitFn();
        m_entered = false;
    }
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

void* Module::symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }

void Module::readClasses() {
    PFactoryInfo info{};
    if (m_factory->getFactoryInfo(&info) == kResultOk) {
        m_factoryInfo.vendor = fromCharArray(info.vendor, sizeof(info.vendor));
        m_factoryInfo.url = fromCharArray(info.url, sizeof(info.url));
        m_factoryInfo.email = fromCharArray(info.email, sizeof(info.email));
        m_factoryInfo.flags = info.flags;
    }

    // An older factory lacks this interface, and its classes are then read through getClassInfo. A
    // successful query adds a reference that must be released on every way out.
    IPluginFactory2* factory2 = nullptr;
    if (m_factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)) != kResultOk)
        factory2 = nullptr;

    const int32 count = m_factory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        ClassRecord record;
        record.index = i;
        PClassInfo2 info2{};
        PClassInfo info{};
        if (factory2 && factory2->getClassInfo2(i, &info2) == kResultOk) {
            std::memcpy(record.cid.data(), info2.cid, 16);
            record.cardinality = info2.cardinality;
            record.category = fromCharArray(info2.category, sizeof(info2.category));
            record.name = fromCharArray(info2.name, sizeof(info2.name));
            record.classFlags = info2.classFlags;
            record.subCategories = fromCharArray(info2.subCategories, sizeof(info2.subCategories));
            record.vendor = fromCharArray(info2.vendor, sizeof(info2.vendor));
            record.version = fromCharArray(info2.version, sizeof(info2.version));
            record.sdkVersion = fromCharArray(info2.sdkVersion, sizeof(info2.sdkVersion));
        } else if (m_factory->getClassInfo(i, &info) == kResultOk) {
            std::memcpy(record.cid.data(), info.cid, 16);
            record.cardinality = info.cardinality;
            record.category = fromCharArray(info.category, sizeof(info.category));
            record.name = fromCharArray(info.name, sizeof(info.name));
        } else {
            // Released before the throw, because the constructor's handler then unloads the
            // library that holds the object's code.
            if (factory2)
                factory2->release();
            throw Error(m_libraryPath + ": the factory gives no information for class " + std::to_string(i));
        }
        // Records are stored in factory order without gaps, so a record's position equals its
        // index, as classAt expects.
        m_classes.push_back(std::move(record));
    }
    if (factory2)
        factory2->release();
}

const ClassRecord& Module::classAt(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(m_classes.size()))
        throw Error("unknown class " + std::to_string(index) + " in " + m_bundlePath + " (it has " +
                    std::to_string(m_classes.size()) + " classes)");
    // The reference points into m_classes; copy the record if it must outlive the Module.
    return m_classes[static_cast<size_t>(index)];
}

const ClassRecord& Module::findClass(const std::string& nameIndexOrCid) const {
    // An index takes precedence, so a class named "2" cannot be reached by that name.
    if (isIndex(nameIndexOrCid))
        return classAt(std::stoi(nameIndexOrCid));
    // An id that matches no class falls through to the name search.
    if (isClassId(nameIndexOrCid)) {
        for (const ClassRecord& c : m_classes) {
            if (strcasecmp(c.cidString().c_str(), nameIndexOrCid.c_str()) == 0)
                return c;
        }
    }
    const ClassRecord* byName = nullptr;
    for (const ClassRecord& c : m_classes) {
        if (c.name != nameIndexOrCid)
            continue;
        // An audio effect wins over other classes of the same name, even if listed later: with a
        // controller "Foo" at 0 and an effect "Foo" at 1, the effect is returned. Without an
        // effect the first match is used.
        if (c.category == kVstAudioEffectClass)
            return c;
        if (!byName)
            byName = &c;
    }
    if (byName)
        return *byName;
    throw Error("unknown class \"" + nameIndexOrCid + "\" in " + m_bundlePath);
}

} // namespace TLHost
