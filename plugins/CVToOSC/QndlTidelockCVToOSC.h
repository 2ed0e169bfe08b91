#pragma once
// CV To OSC: each of two input channels, when enabled, sends its value as an OSC float to a
// chosen destination and path whenever it has moved past a threshold, at most at a set rate. The
// audio passes through. The network work is the sender thread's (QN::OSCSender).
#include "plugins/CVToOSC/CVToOSCKernel.h"
#include "plugins/CVToOSC/CVToOSCParameters.h"
#include "runtime/au/SettingsStamp.h"
#include "runtime/base/QndlTidelockBase.h"
#include "runtime/osc/OSCSender.h"

#include <string>

namespace QndlTidelockCVToOSC {

class QndlTidelock : public QndlTidelockBase {
public:
    QndlTidelock();
    ~QndlTidelock() override;

    static Steinberg::FUnknown* createInstance(void* context);

    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    void SaveState(ChunkyChunkWriter& writer) override;
    void RestoreState(const ChunkyChunkReader& reader) override;
    OSStatus GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) override;
    OSStatus GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size, uint8_t& writable) override;
    OSStatus SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) override;
    void initialize() override;
    bool PreRender(uint32_t frames) override;
    void Render(const float** ins, float** outs, uint32_t frames) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock CV To OSC"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_cvtoosc.lua"; }

    const QN::OSCSender& Sender() const { return m_sender; }

private:
    // The text a property holds; none for ids that are not the plug-in's own.
    bool PropertyText(uint32_t id, std::string& text) const;

    QN::OSCSender m_sender;
    std::string m_endpointText; // main thread: the destination as the user gave it
    // Audio thread (initialize() while not processing).
    ChannelSettings m_settings[2];
    KernelState m_state[2];
    QN::SettingsStamp m_settingsStamp; // audio thread: the settings generation the set-up was made from
};

} // namespace QndlTidelockCVToOSC
