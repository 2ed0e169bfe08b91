#pragma once
// The host transport as a clock and a run signal for drum machines and sequencers: DC levels or
// an FSK tone on the stereo output, or bytes and gates of an expander frame.
#include "plugins/Sync/SyncClock.h"
#include "plugins/Sync/SyncOutputs.h"
#include "plugins/Sync/SyncParameters.h"
#include "runtime/au/SettingsStamp.h"
#include "runtime/base/QndlTidelockBase.h"

namespace QndlTidelockSync {

class QndlTidelock : public QndlTidelockBase {
public:
    explicit QndlTidelock(bool instrument);
    ~QndlTidelock() override;

    static Steinberg::FUnknown* createInstance(void* context);
    static Steinberg::FUnknown* createInstanceVsti(void* context);

    // Buses: "MIDI in" (16 channels), stereo "Input" (a main bus in both classes), stereo "Output".
    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) override;
    void initialize() override;
    bool PreRender(uint32_t frames) override;
    void DoPrecomps(uint32_t frames) override;
    void PostRender(uint32_t frames) override;
    void Render(const float** ins, float** outs, uint32_t frames) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Sync"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_sync.lua"; }

    // For tests.
    const SyncClock& Clock() const { return m_clock; }
    const SyncOutputs& Outputs() const { return m_outputs; }

private:
    // The per-slice values, made again only after a parameter or the sample rate moved.
    void ReadSettings();
    float SampleRate() const;
    int ReadIndex(int id, int lowest, int highest) const;
    float ReadLevel(int id) const;
    float ReadMs(int id) const;

    // Audio thread (initialize() while not processing).
    SyncClock m_clock;
    SyncOutputs m_outputs;
    SyncTiming m_timing;
    SyncOutputSettings m_outputSettings;
    QN::SettingsStamp m_settingsStamp; // audio thread: the settings generation the set-up was made from
    float m_settingsRate = 0.0f;
};

} // namespace QndlTidelockSync
