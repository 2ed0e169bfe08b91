#pragma once
// Two DC levels, one per stereo channel, each able to add its channel's input or use the level
// as a gain on it, then smoothed.
#include "plugins/DC/DCMix.h"
#include "plugins/DC/DCParameters.h"
#include "plugins/dsp/OutputSmoother.h"
#include "runtime/base/QndlTidelockBase.h"

namespace QndlTidelockDC {

class QndlTidelock : public QndlTidelockBase {
public:
    QndlTidelock();
    ~QndlTidelock() override;

    static Steinberg::FUnknown* createInstance(void* context);

    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    void initialize() override;
    bool PreRender(uint32_t frames) override;
    void PostRender(uint32_t frames) override;
    void Render(const float** ins, float** outs, uint32_t frames) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock DC"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_dc.lua"; }

private:
    // Per channel, made again at the start of a block whenever the settings changed; audio thread
    // only.
    struct Channel {
        DCMix mix;
        OutputSmoother smoother;
    };
    Channel m_channels[2];
    // The settings generation the levels and coefficients were made from, and whether they were
    // made at all since initialize(). Audio thread (initialize() while not processing).
    uint32_t m_setUpGeneration = 0;
    bool m_setUp = false;
};

} // namespace QndlTidelockDC
