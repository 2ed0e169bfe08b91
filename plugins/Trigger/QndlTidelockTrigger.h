#pragma once
// One MIDI note, or an input crossing a threshold, as one mono control voltage: a gate, a trigger
// pulse of set length, an envelope or the note's velocity, between a minimum and a maximum
// voltage and smoothed.
#include "plugins/Trigger/TriggerParameters.h"
#include "plugins/dsp/EnvelopeGenerator.h"
#include "plugins/dsp/OutputSmoother.h"
#include "runtime/au/SettingsStamp.h"
#include "runtime/base/QndlTidelockBase.h"

namespace QndlTidelockTrigger {

class QndlTidelock : public QndlTidelockBase {
public:
    static constexpr uint32_t kResetProperty = 64094; // write, 1 byte: gate closed, envelope silent

    explicit QndlTidelock(bool instrument);
    ~QndlTidelock() override;

    static Steinberg::FUnknown* createInstance(void* context);
    static Steinberg::FUnknown* createInstanceVsti(void* context);

    // Buses: "MIDI in" (16 channels), mono "Input" (the effect only), mono "Output".
    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) override;
    OSStatus GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) override;
    OSStatus GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size, uint8_t& writable) override;
    OSStatus SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) override;
    void initialize() override;
    void DoPrecomps(uint32_t frames) override;
    void PostRender(uint32_t frames) override;
    void ProcessMessagesAndRender(const float** ins, float** outs, uint32_t frames) override;
    void HandleAsynchronousMessageQueueItem(const QN::MessageQueueItem* item) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Trigger"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_trigger.lua"; }

    // One short MIDI message, whatever its channel. Audio thread.
    void HandleMessageQueueItemPlayback(const QN::MessageQueueItem* item);
    // A note start (velocity 0..1) of "Trigger Note", or of any note with "Any Note". Audio thread.
    void DoStartNote(int note, float velocity);
    void DoStopNote(int note, float velocity);

    // For tests.
    bool GateOpen() const { return m_gateOpen; }
    const QndlTidelockGlobals::EnvelopeGenerator& Envelope() const { return m_envelope; }

private:
    // The per-slice values, read again only after a parameter or the sample rate moved.
    void ReadSettings();
    float SampleRate() const;
    // A slice: split at the threshold crossings of the input when the threshold trigger is on.
    void RenderSlice(const float* in, float* out, uint32_t frames);
    // A run with no note change in it, through the smoother.
    void RenderRun(float* out, uint32_t frames);
    void SilenceEnvelope();

    // Audio thread (initialize() while not processing).
    QndlTidelockGlobals::EnvelopeGenerator m_envelope;
    QndlTidelockGlobals::EnvelopeParameters m_envelopeParameters{};
    OutputSmoother m_smoother;
    bool m_gateOpen = false;
    float m_velocity = 0.0f;         // last accepted note-on, 0..1
    uint32_t m_triggerRemaining = 0; // samples of the trigger pulse still to send
    // Per-slice values.
    float m_minVoltage = 0.0f;
    float m_maxVoltage = 1.0f;
    int m_outputMode = kModeGate;
    bool m_overrideActive = false;
    float m_overrideValue = 0.0f;
    uint32_t m_triggerSamples = 1;
    bool m_cvTriggerEnabled = false;
    float m_cvThreshold = 0.0f;
    bool m_anyNote = false;
    int m_triggerNote = 60;
    float m_sampleRate = 44100.0f;
    QN::SettingsStamp m_settingsStamp; // audio thread: the settings generation the set-up was made from
};

} // namespace QndlTidelockTrigger
