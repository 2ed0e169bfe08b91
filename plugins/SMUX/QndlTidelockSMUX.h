#pragma once
// SMUX: the two channels of each stereo input interleaved sample by sample into one output
// channel, "Input1" into the left output and "Input2" into the right, so two signals share one
// output.
#include "plugins/SMUX/SMUXParameters.h"
#include "runtime/au/SettingsStamp.h"
#include "runtime/base/QndlTidelockBase.h"

namespace QndlTidelockSMUX {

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
    const char* GetSecondaryAppSupportName() const override { return "Tidelock SMUX"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_smux.lua"; }

private:
    // Audio thread only (initialize() while not processing).
    bool m_flip[2] = {};          // per output: its pair's sources swapped; read when the settings change
    uint32_t m_parity = 0;        // 0 or 1: samples since initialize(), modulo 2
    QN::SettingsStamp m_settings; // what m_flip was last read from
};

} // namespace QndlTidelockSMUX
