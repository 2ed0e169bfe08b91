#pragma once
// A two-channel step sequencer played as a periodic control voltage: up to 96 live steps per
// channel, stepped or gliding, gated, free-running, tempo-synced, transport-locked, in
// quadrature or one step per trigger; reset and advanced by notes and trigger inputs; steps
// rewritten while playing by a random shift register and a weighted DAC sum.
#include "plugins/StepLFO/StepKernel.h"
#include "plugins/StepLFO/StepLFOParameters.h"
#include "plugins/dsp/OutputSmoother.h"
#include "plugins/dsp/SchmittTrigger.h"
#include "plugins/dsp/Swing.h"
#include "runtime/au/SettingsStamp.h"
#include "runtime/base/HostEditRelay.h"
#include "runtime/base/QndlTidelockBase.h"

namespace QndlTidelockStepLFO {

// Properties the step editor and the register and DAC displays use (global scope).
enum : uint32_t {
    kStepValuesProperty = 64150,   // + channel: address of its 96 live step values (read)
    kRegisterEditProperty = 64152, // one RegisterEditMessage (write)
    kDACWeightsProperty = 64153,   // + channel: address of its 24 live DAC weights (read)
};

// The register display's edit of one register bit, as written to kRegisterEditProperty.
struct RegisterEditMessage {
    int32_t channel; // 0 left, 1 right
    uint8_t bit;     // 0..47
    uint8_t unused[3];
    int32_t operation; // 0 none, 1 clear, 2 set, 3 toggle
};
static_assert(sizeof(RegisterEditMessage) == 12, "the display sends 12 bytes");

class QndlTidelock : public QndlTidelockBase {
public:
    QndlTidelock();
    ~QndlTidelock() override;

    static Steinberg::FUnknown* createInstance(void* context);

    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;
    // The live arrays follow every step and DAC weight parameter set here. Main thread, or the
    // audio thread for the host's parameter changes of a block.
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) override;
    void RestoreState(const ChunkyChunkReader& reader) override;
    OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) override;
    OSStatus GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) override;
    OSStatus GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size, uint8_t& writable) override;
    OSStatus SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) override;
    void initialize() override;
    bool PreRender(uint32_t frames) override;
    void PostRender(uint32_t frames) override;
    void Render(const float** ins, float** outs, uint32_t frames) override;
    void HandleNoteOn(int channel, uint8_t note, uint8_t velocity) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Step LFO"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_steplfo.lua"; }

    // A trigger and/or a reset of channel c, from a note or a trigger input. Audio thread.
    void HandleTriggerAndReset(int c, bool trigger, bool reset);
    // Copies channel c's live steps that differ from their parameters into the parameters; the
    // host is told from the main thread. Audio thread.
    void WriteBackStepValues(int c);
    // Tells the host of the written-back steps now, as the run loop's timer does. Main thread.
    void DeliverHostEdits() { m_hostEdits.Deliver(); }

private:
    // One channel; audio thread only (initialize() while not processing).
    struct Channel {
        // Settings for the kernel: what comes from the parameters is made when they change
        // (SetUpFromParameters), the tempo increment, offset, multiplier and a "Dynamic" DAC scale
        // every block.
        StepSettings settings;
        // Made from the parameters when they change.
        bool follows = false;        // set up after the other channel, whose phase it takes
        double phaseOffset = 0.0;    // "Phase" in cycles
        double periodQuarters = 0.0; // tempo period of the cycle (of one step in "Step" speed mode)
        double freeFrequency = 0.0;  // Hz of the cycle, "Free" and "Trig Free"
        double swingGrid = 0.0;      // quarter notes
        float swingPercent = 0.0f;   // "Swing"
        float swingType = 0.0f;      // "Swing Type"
        float offset = 0.0f;         // "Offset", while it is not silenced by a stopped transport
        float multiplier = 0.0f;     // "Multiplier", likewise
        QndlTidelockGlobals::DacScaleMode dacScaleMode = QndlTidelockGlobals::DacScaleMode::Manual;
        int32_t resetStyle = kResetOff;
        int32_t resetNoteMin = 0, resetNoteMax = 127;
        int32_t triggerNoteMin = 0, triggerNoteMax = 127;
        int32_t signalInput = 0, triggerInput = 0, resetInput = 0; // 0 off, else input 1..6
        // Every block, or running on.
        StepState state;                       // runs on
        QndlTidelockGlobals::SwingState swing; // from the transport; the cell position runs on across slices
        OutputSmoother smoother;               // coefficients from the parameters, state runs on
        double frequency = 0.0;                // Hz, this block
    };
    // Everything of both channels that comes from the parameters alone (and the sample rate).
    void SetUpFromParameters(float sampleRate);
    void SetUpTiming(int c, const QndlTidelockGlobals::HostTiming& timing, const Channel& other);
    void SetUpRandom(int c);
    void DrainRegisterEdits();
    // Channel c over n samples of in from offset, through the swing split.
    void KernelProcess(int c, const float* in, float* out, uint32_t offset, uint32_t n);
    float* Steps(int c) { return m_live + c * kStepCount; }
    float* Weights(int c) { return m_live + 2 * kStepCount + c * kDacBitCount; }

    Channel m_channels[2];
    // Step values L, step values R, DAC weights L, DAC weights R. Written by the main thread
    // (parameters, state restore), the audio thread (register values, host parameter changes)
    // and the editors; read by the audio and render threads. Each value loaded and stored whole
    // (relaxed atomic access), never locked.
    float m_live[2 * kStepCount + 2 * kDacBitCount];
    QN::MessageQueue m_editQueue;  // main thread writes register edits; audio thread reads
    QN::HostEditRelay m_hostEdits; // audio thread marks written-back steps; main thread tells the host
    QndlTidelockGlobals::SchmittTrigger m_schmitt[4]; // trigger L, reset L, trigger R, reset R; audio thread
    bool m_wasPlaying = false;                        // audio thread
    QN::SettingsStamp m_settings; // audio thread: what the channels' parameter set-up was last made from
};

} // namespace QndlTidelockStepLFO
