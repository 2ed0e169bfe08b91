#pragma once
// The DC instance the fuzz targets drive: made through the factory path, so it is registered and
// initialized as a host has it, with its OSC tasks stopped at once, so that no input (a state or
// a packet setting "OSC Port Offset") makes it bind a port. One instance for the whole run, as a
// host keeps one across many calls; the fuzzing thread is then its only caller.
#include "plugins/DC/QndlTidelockDC.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/osc/OSCHelper.h"

#include <cstdlib>

namespace TLFuzz {

inline QN::OSCHelper& OscHelperOf(QndlAuBase* plugin) {
    QN::OSCHelper* helper = nullptr;
    uint32_t size = sizeof(helper);
    if (AudioUnitGetProperty(plugin, kOSCHelperProperty, 0, 0, &helper, &size) != kAudioNoError || !helper)
        std::abort();
    return *helper;
}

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
