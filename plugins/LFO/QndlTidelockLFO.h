#pragma once
// Two low-frequency oscillators, one per stereo channel: seven sources mixed from one warped
// phase, free-running, tempo-synced, transport-locked, in quadrature or as a start/stop level,
// swung, reset by notes, combined with the channel's input and smoothed.
#include "plugins/LFO/LFOParameters.h"
#include "plugins/LFO/LfoKernel.h"
#include "plugins/dsp/OutputSmoother.h"
#include "plugins/dsp/Swing.h"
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
        LfoSettings settings;                  // block rate
        QndlTidelockGlobals::SwingState swing; // block rate; the cell position runs on across slices
        OutputSmoother smoother;               // coefficients block rate, state runs on
        LfoState state;                        // runs on
        double frequency = 0.0;                // Hz, this block
        double phaseOffset = 0.0;              // "Phase" in cycles
        bool resetByNote = false;
    };
    // Frequency and phase of channel c for this block; other is the other channel (already set up
    // when c follows it in quadrature).
    void SetUpTiming(int c, int sync, const QndlTidelockGlobals::HostTiming& timing, const Channel& other);

    Channel m_channels[2];
};

} // namespace QndlTidelockLFO
