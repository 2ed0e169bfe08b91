#pragma once
// The CV combiners: control voltages carried to a Dunnet or Fenrow CV expander as its byte stream
// in one data byte of an expander frame, with a second frame chained in through "Input Thru".
// The two plug-ins differ only in their layout, their encoder and their names.
#include "plugins/combiner/CombinerTable.h"
#include "plugins/expander/CvCombiner.h"
#include "runtime/base/QndlTidelockBase.h"

namespace QndlTidelockCombiner {

class QndlTidelockCombiner : public QndlTidelockBase {
public:
    // table lives as long as the module.
    QndlTidelockCombiner(const CombinerLayout& layout, const CombinerTable& table,
                         QndlTidelockExpander::CvModule module);
    ~QndlTidelockCombiner() override;

    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) override;
    void initialize() override;
    bool PreRender(uint32_t frames) override;
    void PostRender(uint32_t frames) override;
    void Render(const float** ins, float** outs, uint32_t frames) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;

private:
    const CombinerLayout m_layout;
    const CombinerTable& m_table;
    // Refreshed by PreRender; audio thread only.
    int m_thruPair = 0;                            // -1 off, else input channels 2p, 2p + 1 (0-based)
    int m_inputChannel[kMaxCombinerChannels] = {}; // 0-based input channel of each CV channel, -1 off
    bool m_configured = false;                     // false until the first set-up after initialize()
    uint32_t m_configuredGeneration = 0;           // SettingsGeneration() of the last set-up
    QndlTidelockExpander::CvCombiner m_combiner;   // audio thread
    uint8_t m_expanderBytes[6] = {};               // audio thread: the last frame's bytes, then published
};

} // namespace QndlTidelockCombiner
