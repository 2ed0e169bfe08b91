#pragma once
// The AC Encoders: each control voltage as the amplitude of a square carrier at half the sample
// rate, for audio interfaces whose outputs cannot pass DC. One class for both plug-ins, which
// differ in their channel count (2 or 6), bus layout and interface script.
#include "plugins/ACEncoder/ACEncoderParameters.h"
#include "plugins/dsp/ACCarrier.h"
#include "runtime/au/SettingsStamp.h"
#include "runtime/base/QndlTidelockBase.h"

namespace QndlTidelockACEncoder {

class ACEncoderPlugin : public QndlTidelockBase {
public:
    explicit ACEncoderPlugin(int channels);
    ~ACEncoderPlugin() override;

    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) override;
    void initialize() override;
    bool PreRender(uint32_t frames) override;
    void PostRender(uint32_t frames) override;
    void Render(const float** ins, float** outs, uint32_t frames) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock AC Encoder"; }

private:
    const int m_channelCount;
    // Per channel: settings made at the start of a block whenever they changed, and the carrier
    // sign kept across blocks. Audio thread (initialize() while not processing).
    ACCarrierEncoder m_encoders[kMaxChannels];
    QN::SettingsStamp m_settings; // what the settings were last made from
};

class QndlTidelock : public ACEncoderPlugin {
public:
    QndlTidelock();
    static Steinberg::FUnknown* createInstance(void* context);
    const char* GetSecondaryGuiFilename() const override { return "gui_acencoder.lua"; }
};

} // namespace QndlTidelockACEncoder

namespace QndlTidelockACEncoder6 {

class QndlTidelock : public QndlTidelockACEncoder::ACEncoderPlugin {
public:
    QndlTidelock();
    static Steinberg::FUnknown* createInstance(void* context);
    const char* GetSecondaryGuiFilename() const override { return "gui_acencoder6.lua"; }
};

} // namespace QndlTidelockACEncoder6
