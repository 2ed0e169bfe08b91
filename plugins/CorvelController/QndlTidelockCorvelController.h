#pragma once
// The Corvel controller: drives one Corvel expander module through a stereo output carrying its
// six data bytes and forty-eight gates, set from parameters, from MIDI notes through six gate
// groups and from input channels, with MIDI sent as serial bits on gates and a second frame
// chained in through "Input Thru".
#include "plugins/CorvelController/CorvelControllerParameters.h"
#include "plugins/expander/CorvelFrame.h"
#include "plugins/expander/ExpanderTestPattern.h"
#include "plugins/expander/MidiOutStreams.h"
#include "runtime/base/QndlTidelockBase.h"

namespace QndlTidelockCorvelController {

class QndlTidelock : public QndlTidelockBase {
public:
    explicit QndlTidelock(bool instrument);
    ~QndlTidelock() override;

    static Steinberg::FUnknown* createInstance(void* context);
    static Steinberg::FUnknown* createInstanceVsti(void* context);

    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) override;
    void initialize() override;
    void DoPrecomps(uint32_t frames) override;
    void PostRender(uint32_t frames) override;
    void ProcessMessagesAndRender(const float** ins, float** outs, uint32_t frames) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Corvel Controller"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_corvelcontroller.lua"; }

    // One slice: renders frames samples from ins to outs, advances all eight input pointers and
    // both output pointers by frames and sets frames to 0. Audio thread.
    void RenderPlayback(const float** ins, float** outs, uint32_t& frames);

private:
    // The per-slice values that follow from the parameters alone, read again only after a
    // parameter moved. Audio thread.
    void ReadSettings();

    // From the parameters; audio thread only.
    uint8_t m_outputBytes[kByteCount] = {};  // "Output 1" .. "Output 6" as bytes
    int m_inputGate[kInputChannels] = {};    // "Input k To Gate": 0 off, else gate + 1
    int m_thruPair = 0;                      // -1 off, else input channels 2p, 2p + 1 (0-based)
    float m_scale = QndlTidelockExpander::kCatAScale;
    int m_testSignal = 0;
    int m_midiOutOutput = 0;  // gate of stream 0
    int m_polyphony = 0;      // streams 0..m_polyphony
    bool m_settingsRead = false;
    uint32_t m_settingsGeneration = 0;  // SettingsGeneration() the values above were read at

    // Gates of each group that are on, as the bits of its byte; audio thread.
    uint8_t m_groupGates[kGroupCount] = {};
    // The slice being rendered, made by DoPrecomps; audio thread.
    QndlTidelockExpander::CorvelSlice m_slice;
    QndlTidelockExpander::CorvelFrame m_frame;          // audio thread
    QndlTidelockExpander::ExpanderTestPattern m_test;   // audio thread; kept across blocks
    QndlTidelockExpander::MidiOutStreams m_streams;     // audio thread
};

} // namespace QndlTidelockCorvelController
