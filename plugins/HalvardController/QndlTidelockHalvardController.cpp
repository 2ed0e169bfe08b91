/*
 * Turns MIDI notes, parameters and audio inputs into the settings of one slice and renders that
 * slice as expander frames on a stereo output. RefreshControllerSettings and HandleControllerMidi
 * keep the two pitch channels up to date, PrecomputeSlice gathers their state with the parameter
 * values into m_slice, and RenderPlayback renders from m_slice, so it relies on PrecomputeSlice
 * having run first. Parameter values are cached and read again only when the settings generation
 * moves, while note state is taken anew for each slice.
 */
#include "plugins/HalvardController/QndlTidelockHalvardController.h"

#include "plugins/expander/ExpanderWord.h"

using namespace Steinberg;
using namespace QndlTidelockExpander;

namespace QndlTidelockHalvardController {

QndlTidelock::QndlTidelock(bool instrument)
: QndlTidelockExpanderController(kLayout, instrument, kOSCPortOffset, kParameterCount, HalvardParameterTable()) {
    // Called from this body because the members now exist and virtual calls reach this class's
    // overrides; neither is true while the base constructor runs.
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(false); }
FUnknown* QndlTidelock::createInstanceVsti(void*) { return QndlTidelockBase::Create<QndlTidelock>(true); }

// Puts notes, channel settings, slice and test pattern back to their initial state. The cached
// outputs need no clearing, since the next PrecomputeSlice overwrites them.
void QndlTidelock::ResetController() {
    for (int c = 0; c < kCvChannels; ++c) {
        m_channels[c].Reset();
        m_channelSettings[c] = CvChannelSettings();
    }
    m_slice = HalvardSliceSettings();
    m_testPattern.Reset();
    // Forces a fresh read even if the generation has not moved; otherwise m_slice would keep the
    // defaults just assigned.
    m_sliceRead = false;
}

// ---------------------------------------------------------------------------------------------
// Notes

void QndlTidelock::DoStartNote(int c, int note, float velocity) {
    // c indexes both arrays unchecked, so it must be 0 or 1. The note logic gets the settings as
    // RefreshControllerSettings last left them.
    m_channels[c].StartNote(note, velocity, m_channelSettings[c]);
}

void QndlTidelock::DoStopNote(int c, int note, float velocity) {
    m_channels[c].StopNote(note, velocity, m_channelSettings[c]);
}

void QndlTidelock::DoAllNotesOff(int c) { m_channels[c].AllNotesOff(m_channelSettings[c]); }

void QndlTidelock::RefreshControllerSettings() {
    for (int c = 0; c < kCvChannels; ++c) {
        CvChannelSettings& s = m_channelSettings[c];
        const int channel = ReadIndex(ChannelParameter(c, kChannelMidi), 0, 16);
        if (channel != s.channel) {
            // Release held notes before the channel changes: their note-offs arrive on the old
            // channel, which HandleControllerMidi would no longer match.
            DoAllNotesOff(c);
            s.channel = channel;
        }
        // A channel that is off keeps its last range, which PrecomputeSlice still copies.
        if (channel != 0) {
            s.rangeMin = ReadIndex(ChannelParameter(c, kChannelRangeMin), 0, 127);
            s.rangeMax = ReadIndex(ChannelParameter(c, kChannelRangeMax), 0, 127);
        }
        s.priority = static_cast<NotePriority>(ReadIndex(ChannelParameter(c, kChannelPriority), 0, 2));
        // Value 1 is "Retrig Off", so a nonzero value sets the flag that disables retriggering.
        s.retriggerOff = ReadIndex(ChannelParameter(c, kChannelRetrigger), 0, 1) != 0;
    }
}

void QndlTidelock::HandleControllerMidi(const ControllerMidi& message) {
    for (int c = 0; c < kCvChannels; ++c) {
        const CvChannelSettings& s = m_channelSettings[c];
        // Message channels count from 0 and the setting from 1, so a setting of 0 matches nothing.
        // The loop goes on after a match, so both pitch channels may share a MIDI channel and
        // split it by range.
        if (s.channel != message.channel + 1)
            continue;
        const int note = message.data1;
        // Both ends are included, and a minimum above the maximum lets no note through.
        // Controllers are not filtered by range.
        const bool inRange = note >= s.rangeMin && note <= s.rangeMax;
        if (message.IsNoteOn()) {
            if (inRange)
                DoStartNote(c, note, static_cast<float>(message.data2 & 0x7F) / 127.0f);
        } else if (message.IsNoteOff()) {
            if (inRange)
                DoStopNote(c, note, static_cast<float>(message.data2 & 0x7F) / 127.0f);
        } else if (message.IsController(123)) {
            // Controller 123 is All Notes Off, 120 All Sound Off and 64 the sustain pedal, which
            // counts as down from value 64.
            DoAllNotesOff(c);
        } else if (message.IsController(120)) {
            m_channels[c].AllSoundOff();
        } else if (message.IsController(64)) {
            m_channels[c].SetSustain((message.data2 & 0x7F) > 63);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Slices

void QndlTidelock::PrecomputeSlice(uint32_t) {
    const uint32_t generation = SettingsGeneration();
    // The flag covers the first slice after a reset, the generation any later parameter change.
    if (!m_sliceRead || generation != m_sliceGeneration) {
        m_sliceRead = true;
        m_sliceGeneration = generation;
        for (int n = 0; n < kByteCount; ++n) {
            m_outputs[n] = ReadIndex(kFirstOutput + n, 0, 255);
            // Shifted so that -1 means off and 0 to 7 index the input channels. inputGate below is
            // not shifted: there 0 is off and gates count from 1.
            m_slice.byteInput[n] = ReadIndex(kFirstInput + n, 0, kInputChannels) - 1;
            m_slice.bipolar[n] = ReadIndex(kFirstInputMode + n, 0, 1) != 0;
        }
        for (int k = 0; k < kInputChannels; ++k)
            m_slice.inputGate[k] = ReadIndex(InputToGate(k), 0, kGateCount);
        // One value per stereo pair: "3/4" is value 2 and becomes pair 1, "Off" becomes -1.
        m_slice.thruPair = ReadIndex(kInputThru, 0, kInputChannels / 2) - 1;
        m_slice.scale = CategoryScale(ReadIndex(kInterfaceCategory, 0, 1));
        for (int c = 0; c < kCvChannels; ++c) {
            m_gateOutput[c] = ReadIndex(ChannelParameter(c, kChannelGateOutput), 0, kByteCount + kGateCount);
            m_velocityOutput[c] = ReadIndex(ChannelParameter(c, kChannelVelOutput), 0, kByteCount);
        }
    }
    // Taken on each slice, outside the generation check, as is the note state that follows.
    m_slice.testSignal = TestSignal();
    HalvardPitchChannel pitch[kCvChannels];
    for (int c = 0; c < kCvChannels; ++c) {
        const CvNoteChannel& channel = m_channels[c];
        pitch[c].on = m_channelSettings[c].channel != 0;
        pitch[c].note = channel.Note();
        pitch[c].rangeMin = m_channelSettings[c].rangeMin;
        pitch[c].gate = channel.Gate();
        pitch[c].gateOutput = m_gateOutput[c];
        pitch[c].velocityOutput = m_velocityOutput[c];
        pitch[c].velocity = channel.Velocity();
    }
    uint8_t groupBits[kByteCount];
    for (int n = 0; n < kByteCount; ++n)
        groupBits[n] = m_groups.Bits(n);
    HalvardSliceBytes(m_outputs, pitch, groupBits, m_slice.bytes);
}

void QndlTidelock::RenderPlayback(const float** ins, float** outs, uint32_t& frames) {
    HalvardBuffers buffers;
    for (int k = 0; k < kInputChannels; ++k)
        buffers.in[k] = ins[k];
    buffers.outLeft = outs[0];
    buffers.outRight = outs[1];
    RenderHalvardSlice(m_slice, buffers, frames, m_streams, m_testPattern, m_expanderBytes);
    // The editor keeps the last published bytes while a test signal runs or when no frame was
    // rendered.
    if (m_slice.testSignal == 0 && frames > 0)
        QN::StoreExpanderBytesRelaxed(m_dataToGui, m_expanderBytes);
    // Moves the caller's pointers past the rendered part and reports no frames left. This must
    // follow the render call, which uses the old positions.
    for (int k = 0; k < kInputChannels; ++k)
        ins[k] += frames;
    outs[0] += frames;
    outs[1] += frames;
    frames = 0;
}

// ---------------------------------------------------------------------------------------------
// Displays

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    // Checked while still unsigned, so a huge id cannot turn negative in the cast.
    const QN::ValueStrings* names = id < kParameterCount ? ParameterValueNames(static_cast<int>(id)) : nullptr;
    if (!names)
        return QndlTidelockExpanderController::GetParameterValueStrings(scope, id, out);
    // A null out is allowed: the return code alone then tells that names exist.
    if (out)
        *out = names;
    return kAudioNoError;
}

// The namespace must be spelled out, or the name would find this member and recurse without end.
bool QndlTidelock::ShowsOffAtZero(int id) const { return QndlTidelockHalvardController::ShowsOffAtZero(id); }

} // namespace QndlTidelockHalvardController
