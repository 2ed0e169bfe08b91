/*
 * Stands in for a real plug-in by overriding the base's render and message hooks and logging what
 * reaches them. PreRender restarts a frame counter, each Render adds its slice length to it, and
 * the note, controller and bend handlers stamp their records with it, so a test can tell where in
 * a block a message was handed over. The logs are public vectors that grow until the test clears
 * them.
 */
#pragma once
// A plug-in built on the real base for unit tests of the layer and the audio road: it records
// every slice it renders and every message handed to its handlers, in order.
#include "runtime/base/QndlTidelockBase.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <string>
#include <vector>

namespace TLTest {

// A row's position is its parameter id: the literal 4 and 5 used in the class below mean "Mode"
// and "OSC Port Offset", so inserting or moving a row means changing them too.
inline const QndlParamInfo kRecordingTable[] = {
    {"Gain", kAudioUnitParameterUnit_Generic, -1, 1, 0},
    {"Rate", kAudioUnitParameterUnit_Hertz, 0.05f, 20, 1},
    {"Steps", kAudioUnitParameterUnit_Indexed, 1, 16, 1},
    {"Switch", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"Mode", kAudioUnitParameterUnit_Indexed, 0, 2, 0},
    {"OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
    {"Time", kAudioUnitParameterUnit_Milliseconds, -500, 500, 0},
};
// Must equal the number of rows above, since the base receives the table as a bare pointer with
// this count.
constexpr int kRecordingParameterCount = 7;
inline const char* const kModeNames[] = {"Sine", "Square", "Saw"};

// Keeps the channel pointers, not the samples, so a test can compare addresses between slices;
// reading through them is valid only while the caller's buffers live.
struct Slice {
    uint32_t frames;
    std::vector<const float*> ins;
    std::vector<float*> outs;
};

struct Handled {
    std::string kind;  // "on", "off", "cc", "bend"
    int channel;
    int data1;
    int data2;
    uint32_t renderedBefore;  // frames rendered in this block before the hand-over
};

class RecordingPlugin : public QndlTidelockBase {
public:
    RecordingPlugin(int inputs = 2, int outputs = 2)
    : QndlTidelockBase(inputs, outputs, false, 5, 0, nullptr, kRecordingParameterCount, kRecordingTable, -1) {
        initialize();
    }

    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override {
        const Steinberg::tresult result = QndlTidelockBase::initialize(context);
        if (result != Steinberg::kResultOk)
            return result;
        // Buses are added only once the base has succeeded. The audio input is left out when there
        // are no input channels.
        addEventInput(STR16("MIDI in"), 16);
        if (NumInputs() > 0)
            addAudioInput(STR16("Input"), Steinberg::Vst::SpeakerArr::kStereo);
        addAudioOutput(STR16("Output"), Steinberg::Vst::SpeakerArr::kStereo);
        return result;
    }

    bool PreRender(uint32_t frames) override {
        preRenders.push_back(frames);
        rendered = 0;
        return allowRender;
    }
    void PostRender(uint32_t frames) override { postRenders.push_back(frames); }
    // Even with no inputs two entries of ins are read, so the array must hold at least two
    // pointers.
    void Render(const float** ins, float** outs, uint32_t frames) override {
        Slice slice{frames, {}, {}};
        for (int c = 0; c < (NumInputs() > 0 ? NumInputs() : 2); ++c)
            slice.ins.push_back(ins[c]);
        for (int c = 0; c < NumOutputs(); ++c)
            slice.outs.push_back(outs[c]);
        slices.push_back(slice);
        for (int c = 0; c < NumOutputs(); ++c)
            for (uint32_t i = 0; i < frames; ++i)
                outs[c][i] = fill;
        // Counted after the slice is done: with slices of 100 and 156 frames, a message handed
        // over between them is recorded with renderedBefore 100.
        rendered += frames;
    }
    void HandleNoteOn(int ch, uint8_t note, uint8_t velocity) override { Record("on", ch, note, velocity); }
    void HandleNoteOff(int ch, uint8_t note, uint8_t velocity) override { Record("off", ch, note, velocity); }
    void HandleControlChange(int ch, uint8_t cc, uint8_t value) override { Record("cc", ch, cc, value); }
    void HandlePitchWheel(int ch, uint8_t lsb, uint8_t msb) override { Record("bend", ch, lsb, msb); }
    void HandleAsynchronousMessageQueueItem(const QN::MessageQueueItem* item) override {
        commands.push_back(item->CommandWord());
    }

    OSStatus GetParameterValueStrings(uint32_t, uint32_t id, const QN::ValueStrings** out) override {
        // Static, so the pointer handed out stays valid after the call.
        static const QN::ValueStrings names = QN::MakeValueStrings(kModeNames);
        if (id != 4)
            return kAudioUnitErr_InvalidParameter;
        if (out)
            *out = &names;
        return kAudioNoError;
    }
    uint32_t GetParameterInfoFlags(uint32_t) const override { return 0; }
    // For id 5 the answer is true even when the value isn't 0, but then outString is left as the
    // caller set it. A null inValue means the current parameter value.
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override {
        if (request.inParamID != 5)
            return false;
        const float v = request.inValue ? *request.inValue : GetParameter(5);
        if (v == 0.0f)
            request.outString = "Off";
        return true;
    }
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Recording Test"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_recording.lua"; }

    QN::MessageQueue& CommandQueue() { return m_commandQueue; }
    QN::MessageQueue& MidiQueue() { return m_midiQueue; }

    bool allowRender = true;
    float fill = 0.5f;
    uint32_t rendered = 0;
    std::vector<uint32_t> preRenders, postRenders;
    std::vector<Slice> slices;
    std::vector<Handled> handled;
    std::vector<uint32_t> commands;

private:
    void Record(const char* kind, int ch, int d1, int d2) { handled.push_back({kind, ch, d1, d2, rendered}); }
};

} // namespace TLTest
