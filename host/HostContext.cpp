/*
 * Supplies the host's name and decides which object answers an interface query.
 */
#include "host/HostContext.h"

#include "host/StringConvert.h"

namespace TLHost {

Steinberg::tresult PLUGIN_API HostContext::getName(Steinberg::Vst::String128 name) {
    toString128(kName, name);
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API HostContext::queryInterface(const Steinberg::TUID iid, void** obj) {
    using namespace Steinberg;
    // Without a support object this id falls through to the SDK class like the others.
    if (FUnknownPrivate::iidEqual(iid, Vst::IPlugInterfaceSupport::iid) && getPlugInterfaceSupport())
        return getPlugInterfaceSupport()->queryInterface(iid, obj);
    return HostApplication::queryInterface(iid, obj);
}

} // namespace TLHost
