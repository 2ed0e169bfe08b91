#pragma once
// The Halvard controller: MIDI notes to two pitch channels with gate and velocity and to five
// groups of eight gates with triggers and accents, data bytes from parameters and audio inputs,
// gates from inputs, a second frame chained through "Input Thru", and MIDI sent as serial bits
// on gates, all in one expander frame in the Halvard layout on a stereo output.
#include "plugins/ExpanderController/QndlTidelockExpanderController.h"
#include "plugins/HalvardController/HalvardControllerParameters.h"
#include "plugins/expander/CvNoteChannel.h"
#include "plugins/expander/ExpanderTestPattern.h"
#include "plugins/expander/HalvardFrameRenderer.h"

namespace QndlTidelockHalvardController {

class QndlTidelock : public QndlTidelockExpanderController::QndlTidelockExpanderController {
public:
    explicit QndlTidelock(bool instrument);
    ~QndlTidelock() override;

    static Steinberg::FUnknown* createInstance(void* context);
    static Steinberg::FUnknown* createInstanceVsti(void* context);

    OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Halvard Controller"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_halvardcontroller.lua"; }

    // The pitch channels' note logic; c is 0 or 1. Audio thread.
    void DoStartNote(int c, int note, float velocity);
    void DoStopNote(int c, int note, float velocity);
    void DoAllNotesOff(int c);

    // For tests and displays.
    const QndlTidelockExpander::CvNoteChannel& Channel(int c) const { return m_channels[c]; }
    const QndlTidelockExpander::HalvardSliceSettings& Slice() const { return m_slice; }

protected:
    bool ShowsOffAtZero(int id) const override;
    void RenderPlayback(const float** ins, float** outs, uint32_t& frames) override;
    void RefreshControllerSettings() override;
    void HandleControllerMidi(const QndlTidelockExpander::ControllerMidi& message) override;
    void PrecomputeSlice(uint32_t frames) override;
    void ResetController() override;

private:
    // Audio thread.
    QndlTidelockExpander::CvNoteChannel m_channels[kCvChannels];
    QndlTidelockExpander::CvChannelSettings m_channelSettings[kCvChannels];
    QndlTidelockExpander::HalvardSliceSettings m_slice;
    QndlTidelockExpander::ExpanderTestPattern m_testPattern;
    uint8_t m_expanderBytes[6] = {}; // the last frame's bytes, then published to the editor
    // Per-slice values read from parameters, again only after one moved.
    bool m_sliceRead = false;
    uint32_t m_sliceGeneration = 0;
    int m_outputs[kByteCount] = {};
    int m_gateOutput[kCvChannels] = {};
    int m_velocityOutput[kCvChannels] = {};
};

} // namespace QndlTidelockHalvardController
