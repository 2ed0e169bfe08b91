#pragma once
// Two low-frequency oscillators, one per stereo channel: seven sources mixed from one warped
// phase, free-running, tempo-synced, transport-locked, in quadrature or as a start/stop level,
// swung, reset by notes, combined with the channel's input and smoothed.
#include "plugins/LFO/LFOParameters.h"
#include "plugins/LFO/LfoKernel.h"
#include "plugins/dsp/OutputSmoother.h"
#include "plugins/dsp/Swing.h"
#include "runtime/au/SettingsStamp.h"
#include "runtime/base/QndlTidelockBase.h"

namespace QndlTidelockLFO {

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
    void HandleNoteOn(int channel, uint8_t note, uint8_t velocity) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock LFO"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_lfo.lua"; }

private:
    // One oscillator; audio thread only (initialize() while not processing).
    struct Channel {
        // Made from the parameters when they change (SetUpFromParameters).
        LfoSettings settings;        // all but the increment, which is set every block
        int sync = kSyncFree;        // the mode it runs in, the quadrature rule applied
        bool follows = false;        // set up after the other channel, whose phase it takes
        double phaseOffset = 0.0;    // "Phase" in cycles
        double periodQuarters = 0.0; // tempo period
        double freeFrequency = 0.0;  // Hz, "Free"
        double swingGrid = 0.0;      // quarter notes
        float swingPercent = 0.0f;   // "Swing"
        float swingType = 0.0f;      // "Swing Type"
        bool resetByNote = false;
        // Every block.
        QndlTidelockGlobals::SwingState swing; // from the transport; the cell position runs on across slices
        OutputSmoother smoother;               // coefficients from the parameters, state runs on
        LfoState state;                        // runs on
        double frequency = 0.0;                // Hz, this block
    };
    // Everything of both channels that comes from the parameters alone (and the sample rate).
    void SetUpFromParameters(float sampleRate);
    // Frequency and phase of channel c for this block; other is the other channel (already set up
    // when c follows it in quadrature).
    void SetUpTiming(int c, const QndlTidelockGlobals::HostTiming& timing, const Channel& other);

    Channel m_channels[2];
    QN::SettingsStamp m_settings; // what the channels' parameter set-up was last made from
};

} // namespace QndlTidelockLFO
