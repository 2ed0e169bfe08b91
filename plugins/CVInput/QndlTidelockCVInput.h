#pragma once
// The CV Input: control voltages read through an audio interface that cannot pass DC. Each
// stereo channel sends a carrier to be modulated outside, demodulates one coming back, or locks
// onto the Orrin module's carrier and demodulates that.
#include "plugins/CVInput/CVInputParameters.h"
#include "plugins/dsp/CarrierDecoder.h"
#include "plugins/dsp/PhaseLockedLoop.h"
#include "runtime/au/SettingsStamp.h"
#include "runtime/base/QndlTidelockBase.h"

namespace QndlTidelockCVInput {

class QndlTidelock : public QndlTidelockBase {
public:
    // The lowest "Orrin Filter Freq" designed (a fraction of the sample rate).
    static constexpr float kLowestFilterFreq = 0.068f;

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
    const char* GetSecondaryAppSupportName() const override { return "Tidelock CV Input"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_cvinput.lua"; }

    // The cut-off the Orrin filter is designed at for an "Orrin Filter Freq" value: held within
    // kLowestFilterFreq and the highest cut-off the design accepts (just below 0.5).
    static float FilterFreqDesigned(float value);

    // A channel's audio-thread state (c 0 or 1), for tests.
    const CarrierChannel& Channel(int c) const { return m_channels[c]; }

private:
    // Everything below: audio thread (initialize() while not processing). The settings are made
    // again at the start of a block whenever they changed.
    CarrierChannel m_channels[2];
    OrrinFilter m_filter;        // shared by both channels' Orrin filters
    float m_designedFreq = 0.0f; // the cut-off m_filter holds, once m_designed
    bool m_designed = false;
    QndlTidelockGlobals::PhaseLockedLoop m_loop; // shared by both channels' loops
    QN::SettingsStamp m_settings;                // what the settings were last made from
};

} // namespace QndlTidelockCVInput
