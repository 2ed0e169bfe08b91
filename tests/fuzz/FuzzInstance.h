#pragma once
// The instances the fuzz targets drive: made through the class table's create functions, so they
// are registered and initialized as a host has them, with their OSC tasks stopped at once, so that
// no input (a state or a packet setting "OSC Port Offset") makes one bind a port. One instance per
// class for the whole run, as a host keeps one across many calls; the fuzzing thread is then its
// only caller.
#include "plugins/DC/QndlTidelockDC.h"
#include "plugins/shellVST3/ClassTable.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/osc/OSCHelper.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace TLFuzz {

inline QN::OSCHelper& OscHelperOf(QndlAuBase* plugin) {
    QN::OSCHelper* helper = nullptr;
    uint32_t size = sizeof(helper);
    if (AudioUnitGetProperty(plugin, kOSCHelperProperty, 0, 0, &helper, &size) != kAudioNoError || !helper)
        std::abort();
    return *helper;
}

// The rows of the class table whose plug-in is built; only the classes named by TL_FUZZ_CLASS
// ("TL DC", or "TL Voice Controller/Instrument" for one of two rows of a name) when it is set.
inline const std::vector<const QndlShell::ClassRow*>& Classes() {
    static const std::vector<const QndlShell::ClassRow*>& rows = *new std::vector<const QndlShell::ClassRow*>([] {
        std::vector<const QndlShell::ClassRow*> built;
        const char* wanted = std::getenv("TL_FUZZ_CLASS");
        for (size_t i = 0; i < QndlShell::kClassTableSize; ++i) {
            const QndlShell::ClassRow& row = QndlShell::kClassTable[i];
            if (!row.create)
                continue;
            if (wanted && *wanted && wanted != std::string(row.name) &&
                wanted != std::string(row.name) + "/" + row.subCategory)
                continue;
            built.push_back(&row);
        }
        if (built.empty())
            std::abort();  // a name that no built class has
        return built;
    }());
    return rows;
}

// The instance of one class (an index into Classes()), made on first use. Kept in static storage
// (no heap array, nothing destroyed at exit), so the leak check at exit still reaches them.
inline QndlAuBase* Instance(size_t classIndex) {
    static QndlAuBase* instances[64] = {};  // more than the class table has rows
    if (classIndex >= Classes().size() || classIndex >= sizeof(instances) / sizeof(instances[0]))
        std::abort();
    QndlAuBase*& plugin = instances[classIndex];
    if (!plugin) {
        Steinberg::FUnknown* unknown = Classes()[classIndex]->create(nullptr);
        if (!unknown)
            std::abort();
        plugin = static_cast<QndlAuBase*>(static_cast<Steinberg::Vst::IAudioProcessor*>(unknown));
        OscHelperOf(plugin).DestroyTask();
    }
    return plugin;
}

// The DC instance the packet target drives.
inline QndlTidelockDC::QndlTidelock* Instance() {
    static QndlTidelockDC::QndlTidelock* const plugin = [] {
        Steinberg::FUnknown* unknown = QndlTidelockDC::QndlTidelock::createInstance(nullptr);
        if (!unknown)
            std::abort();
        auto* dc = static_cast<QndlTidelockDC::QndlTidelock*>(static_cast<Steinberg::Vst::IAudioProcessor*>(unknown));
        OscHelperOf(dc).DestroyTask();
        return dc;
    }();
    return plugin;
}

} // namespace TLFuzz
