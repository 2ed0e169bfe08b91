#pragma once
// The Corvel controller: drives one Corvel expander module through a stereo output carrying its
// six data bytes and forty-eight gates, set from parameters, from MIDI notes through six gate
// groups and from input channels, with MIDI sent as serial bits on gates and a second frame
// chained in through "Input Thru".
#include "plugins/CorvelController/CorvelControllerParameters.h"
#include "plugins/ExpanderController/QndlTidelockExpanderController.h"
#include "plugins/expander/CorvelFrame.h"
#include "plugins/expander/ExpanderTestPattern.h"

namespace QndlTidelockCorvelController {

class QndlTidelock : public QndlTidelockExpanderController::QndlTidelockExpanderController {
public:
    explicit QndlTidelock(bool instrument);
    ~QndlTidelock() override;

    static Steinberg::FUnknown* createInstance(void* context);
    static Steinberg::FUnknown* createInstanceVsti(void* context);

    OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) override;
    void PostRender(uint32_t frames) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Corvel Controller"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_corvelcontroller.lua"; }

protected:
    bool ShowsOffAtZero(int id) const override;
    void RenderPlayback(const float** ins, float** outs, uint32_t& frames) override;
    void PrecomputeSlice(uint32_t frames) override;
    void ResetController() override;

private:
    // The per-slice values that follow from the parameters alone, read again only after a
    // parameter moved. Audio thread.
    void ReadSettings();

    // From the parameters; audio thread only.
    uint8_t m_outputBytes[kByteCount] = {}; // "Output 1" .. "Output 6" as bytes
    int m_inputGate[kInputChannels] = {};   // "Input k To Gate": 0 off, else gate + 1
    int m_thruPair = 0;                     // -1 off, else input channels 2p, 2p + 1 (0-based)
    float m_scale = QndlTidelockExpander::kCatAScale;
    bool m_settingsRead = false;
    uint32_t m_settingsGeneration = 0; // SettingsGeneration() the values above were read at

    // The slice being rendered, made by PrecomputeSlice; audio thread.
    QndlTidelockExpander::CorvelSlice m_slice;
    QndlTidelockExpander::CorvelFrame m_frame;        // audio thread
    uint8_t m_expanderBytes[6] = {};                  // audio thread: the last frame's bytes, then published
    QndlTidelockExpander::ExpanderTestPattern m_test; // audio thread; kept across blocks
};

} // namespace QndlTidelockCorvelController
