#pragma once
// Carries four control voltages to a Dunnet CV expander as its byte stream in one data byte of
// an expander frame, with a second frame chained in through "Input Thru".
#include "plugins/DunnetCombiner/DunnetCombinerParameters.h"
#include "plugins/expander/CvCombiner.h"
#include "runtime/base/QndlTidelockBase.h"

namespace QndlTidelockDunnetCombiner {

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
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Dunnet Combiner"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_dunnetcombiner.lua"; }

private:
    // Refreshed by PreRender; audio thread only.
    int m_thruPair = 0;                   // -1 off, else input channels 2p, 2p + 1 (0-based)
    int m_inputChannel[kChannelCount] = {};  // 0-based input channel of each CV channel, -1 off
    QndlTidelockExpander::CvCombiner m_combiner{QndlTidelockExpander::CvModule::kDunnet};  // audio thread
};

} // namespace QndlTidelockDunnetCombiner
