// The probe module's factory and Linux entry points. Classes: 0 "TL Probe" (Fx), 1 "TL Probe
// Controller" (a controller class that cannot be instantiated as an audio module), 2 "TL Probe"
// (Instrument). Besides the three VST 3 entry points it exports TLProbeLifecycle() and
// TLProbeResetLifecycle() so tests can read the order of host calls.
#include <cstring>
#include <mutex>
#include <string>

#include "host/probe/ProbePlugin.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace TLHostProbe {

using namespace Steinberg;

namespace {

std::mutex g_logMutex; // guards g_log; any thread
std::string g_log;

// One exported class. createInstance() finds it by cid, may refuse it by category and passes
// instrument to the ProbePlugin constructor; subCategories reaches the host only through
// getClassInfo2().
struct ClassEntry {
    uint8_t cid[16];
    const char* category;
    const char* name;
    const char* subCategories;
    bool instrument;
};

// Array order is the index order of getClassInfo() and getClassInfo2(), and countClasses() follows
// the array's size. The first and last entries share category and name, so a host can tell them
// apart only by cid and subCategories.
const ClassEntry kClasses[] = {
    {{0x54, 0x4C, 0x50, 0x52, 0x4F, 0x42, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
     kVstAudioEffectClass,
     "TL Probe",
     "Fx",
     false},
    {{0x54, 0x4C, 0x50, 0x52, 0x4F, 0x42, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02},
     kVstComponentControllerClass,
     "TL Probe Controller",
     "",
     false},
    {{0x54, 0x4C, 0x50, 0x52, 0x4F, 0x42, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03},
     kVstAudioEffectClass,
     "TL Probe",
     "Instrument",
     true},
};

// Copies at most size - 1 characters and ends dst with a zero, so a 64-byte field keeps 63
// characters of a longer text. size must be at least 1.
void copyText(char* dst, size_t size, const char* src) {
    std::strncpy(dst, src, size - 1);
    dst[size - 1] = 0;
}

class ProbeFactory;
ProbeFactory* g_factory = nullptr; // the live factory, or nullptr; main thread

class ProbeFactory : public IPluginFactory2 {
public:
    virtual ~ProbeFactory() = default;

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        if (!info)
            return kInvalidArgument;
        *info = PFactoryInfo();
        copyText(info->vendor, sizeof(info->vendor), "Tidelock test host");
        copyText(info->url, sizeof(info->url), "");
        copyText(info->email, sizeof(info->email), "");
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }

    int32 PLUGIN_API countClasses() override { return static_cast<int32>(sizeof(kClasses) / sizeof(kClasses[0])); }

    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        if (!info || index < 0 || index >= countClasses())
            return kInvalidArgument;
        const ClassEntry& c = kClasses[index];
        *info = PClassInfo();
        std::memcpy(info->cid, c.cid, 16);
        info->cardinality = PClassInfo::kManyInstances;
        copyText(info->category, sizeof(info->category), c.category);
        copyText(info->name, sizeof(info->name), c.name);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (!info || index < 0 || index >= countClasses())
            return kInvalidArgument;
        const ClassEntry& c = kClasses[index];
        *info = PClassInfo2();
        std::memcpy(info->cid, c.cid, 16);
        info->cardinality = PClassInfo::kManyInstances;
        copyText(info->category, sizeof(info->category), c.category);
        copyText(info->name, sizeof(info->name), c.name);
        copyText(info->subCategories, sizeof(info->subCategories), c.subCategories);
        copyText(info->version, sizeof(info->version), "1.0.0");
        copyText(info->sdkVersion, sizeof(info->sdkVersion), "VST 3.7.2");
        return kResultOk;
    }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
        *obj = nullptr;
        for (const ClassEntry& c : kClasses) {
            // A cid is 16 raw bytes, not text. The ids hold zero bytes after a shared beginning,
            // so a string comparison would stop early and take each of them for the first entry.
            if (std::memcmp(c.cid, cid, 16) != 0)
                continue;
            // The controller class is listed but refused with kResultFalse, while an id that
            // matches no entry ends in kInvalidArgument.
            if (std::strcmp(c.category, kVstAudioEffectClass) != 0)
                return kResultFalse;
            auto* plugin = new ProbePlugin(c.instrument);
            // The new plug-in starts with one reference. On success queryInterface() adds one for
            // the caller and release() drops the first; if iid is not supported, that release
            // destroys the plug-in.
            const tresult r = plugin->queryInterface(iid, obj);
            plugin->release();
            return r;
        }
        return kInvalidArgument;
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
            FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid)) {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return static_cast<uint32>(FUnknownPrivate::atomicAdd(m_refs, 1)); }
    uint32 PLUGIN_API release() override {
        const int32 n = FUnknownPrivate::atomicAdd(m_refs, -1);
        // atomicAdd() returns the new count, so 0 means the last reference is gone. g_factory must
        // be cleared as well, or GetPluginFactory() would hand out a deleted object. The result
        // comes from n because m_refs no longer exists after the delete.
        if (n == 0) {
            noteLifecycle("releaseFactory");
            if (g_factory == this)
                g_factory = nullptr;
            delete this;
        }
        return static_cast<uint32>(n);
    }

private:
    int32 m_refs = 1;
};

} // namespace

// Appends one entry under the lock, with ';' only between entries, as in
// "ModuleEntry;GetPluginFactory;construct".
void noteLifecycle(const char* what) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (!g_log.empty())
        g_log += ';';
    g_log += what;
}

} // namespace TLHostProbe

extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry(void*) {
    TLHostProbe::noteLifecycle("ModuleEntry");
    return true;
}

SMTG_EXPORT_SYMBOL bool ModuleExit() {
    TLHostProbe::noteLifecycle("ModuleExit");
    return true;
}

SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* GetPluginFactory() {
    using namespace TLHostProbe;
    // The factory deletes itself on its last release; a later call makes a new one.
    if (g_factory) {
        g_factory->addRef();
    } else {
        g_factory = new ProbeFactory;
        // Logged only when a factory is made; a call that reuses the live one leaves the log
        // unchanged.
        noteLifecycle("GetPluginFactory");
    }
    return g_factory;
}

SMTG_EXPORT_SYMBOL const char* TLProbeLifecycle() {
    std::lock_guard<std::mutex> lock(TLHostProbe::g_logMutex);
    // The static copy outlives the lock, so the caller gets no pointer into g_log. The next call
    // overwrites it, so a caller comparing two logs must copy the first.
    static std::string copy;
    copy = TLHostProbe::g_log;
    return copy.c_str();
}

// One operator new and delete inside the module, for tests that count allocations.
SMTG_EXPORT_SYMBOL void TLProbeAllocateOnce() {
    // volatile makes the stores to kept observable, which keeps the compiler from dropping the new
    // and delete pair.
    static int* volatile kept = nullptr;
    kept = new int(1);
    delete kept;
    kept = nullptr;
}

SMTG_EXPORT_SYMBOL void TLProbeResetLifecycle() {
    std::lock_guard<std::mutex> lock(TLHostProbe::g_logMutex);
    TLHostProbe::g_log.clear();
}

} // extern "C"
