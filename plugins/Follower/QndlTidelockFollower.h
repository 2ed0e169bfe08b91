#pragma once
// Follows the pitch and the level of an audio input: two control outputs mixed from a pitch
// voltage (volts per octave, hertz per volt or through the calibration table) and an envelope,
// each through its smoother.
#include "plugins/Follower/FollowerParameters.h"
#include "plugins/dsp/CalibrationTable.h"
#include "plugins/dsp/OutputSmoother.h"
#include "plugins/dsp/PitchFollower.h"
#include "runtime/au/SettingsStamp.h"
#include "runtime/base/QndlTidelockBase.h"

#include <vector>

namespace QndlTidelockFollower {

class QndlTidelock : public QndlTidelockBase {
public:
    QndlTidelock();
    ~QndlTidelock() override;

    static Steinberg::FUnknown* createInstance(void* context);

    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    void SaveState(ChunkyChunkWriter& writer) override;
    void RestoreState(const ChunkyChunkReader& reader) override;
    OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) override;
    OSStatus GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) override;
    OSStatus GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size, uint8_t& writable) override;
    OSStatus SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) override;
    void initialize() override;
    void OnMaxSliceChange(uint32_t maxFrames) override;
    bool PreRender(uint32_t frames) override;
    void PostRender(uint32_t frames) override;
    void Render(const float** ins, float** outs, uint32_t frames) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Follower"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_follower.lua"; }

    // For tests and displays.
    const QndlTidelockGlobals::PitchFollower& Follower() const { return m_follower; }
    const QN::DataToGui& Gui() const { return m_dataToGui; }

private:
    void ReadSettings(float sampleRate);

    // Values and flags: audio, main and render threads, untorn relaxed accesses; name: main thread.
    QndlTidelockGlobals::CalibrationTable m_table;
    QndlTidelockGlobals::FollowerSettings m_settings; // audio thread
    QndlTidelockGlobals::PitchFollower m_follower;    // audio thread
    OutputSmoother m_smoothers[2];                    // audio thread
    // Filtered samples of one slice; sized on the main thread while processing is off.
    std::vector<float> m_filtered;
    QN::SettingsStamp m_settingsStamp; // audio thread: the settings generation the set-up was made from
};

} // namespace QndlTidelockFollower
