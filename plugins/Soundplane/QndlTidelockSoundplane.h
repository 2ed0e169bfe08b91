#pragma once
// Turns one touch of a multi-touch surface, as the OSC touch table holds it, into six control
// voltages: the touch's calibrated note, gate, x, y and z mixed by a six-by-six matrix, each
// output through its smoother. Offered as an instrument only; it has no audio input.
#include "plugins/Soundplane/SoundplaneParameters.h"
#include "plugins/dsp/CalibrationTable.h"
#include "plugins/dsp/OutputSmoother.h"
#include "runtime/au/SettingsStamp.h"
#include "runtime/base/QndlTidelockBase.h"

namespace QndlTidelockSoundplane {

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
    void PostRender(uint32_t frames) override;
    void Render(const float** ins, float** outs, uint32_t frames) override;
    void HandleAsynchronousMessageQueueItem(const QN::MessageQueueItem* item) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Soundplane"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_soundplane.lua"; }

    // For tests and displays.
    const QndlTidelockGlobals::CalibrationTable& Table() const { return m_table; }

private:
    // Values and flags: audio, main and render threads, untorn relaxed accesses; name: main thread.
    QndlTidelockGlobals::CalibrationTable m_table;
    // Block-rate settings; audio thread.
    int32_t m_voice = 1;  // touch number 1..16, 0 = off
    bool m_gateZ = false; // z counts only while the touch is down
    float m_coefficients[kOutputCount][kSourceCount] = {};
    float m_noteValue = 0.0f;                 // the touch's note through the calibration table, once per block
    OutputSmoother m_smoothers[kOutputCount]; // audio thread
    QN::SettingsStamp m_settingsStamp;        // audio thread: the settings generation the set-up was made from
};

} // namespace QndlTidelockSoundplane
