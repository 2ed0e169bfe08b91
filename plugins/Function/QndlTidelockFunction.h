#pragma once
// Function: each channel of a stereo input through a transfer function (linear, logarithm,
// exponential or absolute value) with a scale and offset before and after it.
#include "plugins/Function/FunctionParameters.h"
#include "plugins/dsp/TransferFunction.h"
#include "runtime/au/SettingsStamp.h"
#include "runtime/base/QndlTidelockBase.h"

namespace QndlTidelockFunction {

class QndlTidelock : public QndlTidelockBase {
public:
    QndlTidelock();
    ~QndlTidelock() override;

    static Steinberg::FUnknown* createInstance(void* context);

    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) override;
    void initialize() override;
    bool PreRender(uint32_t frames) override;
    void PostRender(uint32_t frames) override;
    void Render(const float** ins, float** outs, uint32_t frames) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Function"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_function.lua"; }

private:
    // Per channel: the function made at the start of a block whenever the settings changed, and
    // the display markers of the last slice. Audio thread (initialize() while not processing).
    struct Channel {
        TransferFunction function;
        float inputMarker = 0.0f;
        float outputMarker = 0.0f;
    };
    Channel m_channels[2];
    QN::SettingsStamp m_settings; // what the settings were last made from
};

} // namespace QndlTidelockFunction
