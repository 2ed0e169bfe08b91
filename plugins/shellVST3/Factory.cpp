// The module's exported factory and entry points.
#include "editors/EditorViews.h"
#include "plugins/shellVST3/ClassTable.h"
#include "runtime/vst3/PluginFactory.h"

#include <cstring>
#include <mutex>

using namespace Steinberg;

#define TL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
const PFactoryInfo& FactoryInfo() {
    static const PFactoryInfo info("Quendel", "", "", PFactoryInfo::kUnicode);
    return info;
}

PClassInfo2 MakeClassInfo(const QndlShell::ClassRow& row) {
    TUID cid;
    row.cid->toTUID(cid);
    // The category text is the one VST 3 defines for audio processors, and hosts compare it
    // literally.
    return PClassInfo2(cid, PClassInfo::kManyInstances, "Audio Module Class", row.name, 0, row.subCategory, nullptr,
                       QndlShell::kClassVersion, QndlShell::kClassSdkVersion);
}

// The local static is built on first use, so the lock is ready however early a host calls in.
std::mutex& FactoryLock() {
    static std::mutex lock;
    return lock;
}
} // namespace

bool InitModule() { return true; }
bool DeinitModule() { return true; }

TL_EXPORT IPluginFactory* PLUGIN_API GetPluginFactory() {
    // Held until all classes are registered, so two threads cannot both build a factory and
    // neither sees a half-filled one.
    std::lock_guard<std::mutex> guard(FactoryLock());
    if (gPluginFactory) {
        // Each later caller gets a reference of its own to release; the first takes over the one
        // the factory was created with.
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    // Instances made from here on offer their editors.
    QN::InstallEditorViews();
    auto* factory = new CPluginFactory(FactoryInfo());
    gPluginFactory = factory;
    for (size_t i = 0; i < QndlShell::kClassTableSize; ++i) {
        const QndlShell::ClassRow& row = QndlShell::kClassTable[i];
        if (!row.create)
            continue;
        const PClassInfo2 info = MakeClassInfo(row);
        factory->registerClass(&info, row.create);
    }
    return factory;
}

// VST 3 hosts on Linux look up this name and ModuleExit when loading and unloading the module.
TL_EXPORT bool ModuleEntry(void*) { return InitModule(); }
TL_EXPORT bool ModuleExit() { return DeinitModule(); }
TL_EXPORT void QndlTidelockViewEntry() {}
