#pragma once
// The host context handed to a plug-in's initialize: the SDK's HostApplication (IHostApplication,
// IPlugInterfaceSupport, IMessage and IAttributeList creation) under the test host's name. Its
// reference counting does nothing: the owner (Instance) deletes it after terminate.
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace TLHost {

class HostContext : public Steinberg::Vst::HostApplication {
public:
    static constexpr const char* kName = "Tidelock Test Host";

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    // Also answers IPlugInterfaceSupport, which the SDK's HostApplication::queryInterface misses
    // (it asks its PlugInterfaceSupport for the wrong interface id).
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
};

} // namespace TLHost
