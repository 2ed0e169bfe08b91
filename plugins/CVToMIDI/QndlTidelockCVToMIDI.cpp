/*
 * Turns two audio inputs into MIDI messages, with each channel using the other's input as its
 * gate. PreRender converts parameters to kernel settings when they change, Render runs the
 * kernels, and Emit passes each message to the sender and, if asked, to the instance tracker. The
 * destination is a text property, set by a host or by restored state. A counter tells the audio
 * thread of each new choice, so that it forgets the notes it held.
 */
#include "plugins/CVToMIDI/QndlTidelockCVToMIDI.h"

#include "runtime/au/ParameterDisplay.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/TextProperty.h"
#include "runtime/registry/QndlInstanceTracker.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace QndlTidelockCVToMIDI {

namespace {

// Saving and restoring share this id; a changed id would no longer find the destination in states
// already saved.
constexpr uint32_t kDestinationChunk = ChunkId("miep");

// An indexed setting as an integer within lo..hi.
int32_t Whole(float value, int32_t lo, int32_t hi) {
    // The negated test also sends NaN to lo. The cast comes after both limits, since converting a
    // float beyond the integer range is undefined; it drops the fraction, so 2.9 becomes 2.
    if (!(value >= static_cast<float>(lo)))
        return lo;
    return value >= static_cast<float>(hi) ? hi : static_cast<int32_t>(value);
}

} // namespace

QndlTidelock::QndlTidelock()
: QndlTidelockBase(2, 2, false, kOSCPortOffset, 1, qnPresets, kParameterCount, CVToMIDIParameterTable(), -1) {
    initialize();
}

// The sender's thread ends first, ending the notes it left on.
QndlTidelock::~QndlTidelock() { m_sender.DestroyTask(); }

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    const tresult result = QndlTidelockBase::initialize(context);
    // The buses are added only once the base has succeeded.
    if (result != kResultOk)
        return result;
    addEventInput(STR16("MIDI in"), 16);
    addEventOutput(STR16("MIDI out"), 1);
    addAudioInput(STR16("Input"), SpeakerArr::kStereo);
    addAudioOutput(STR16("Output"), SpeakerArr::kStereo);
    return result;
}

void QndlTidelock::initialize() {
    for (int c = 0; c < 2; ++c) {
        m_settings[c] = ChannelSettings();
        m_state[c] = KernelState();
    }
    m_nanosecondsPerSample = 0;
    m_sendToLearner = false;
    m_settingsStamp.Forget();
    // Choices made before this point are not news to the cleared kernel state.
    m_seenDestinationChoices = m_destinationChoices.load(std::memory_order_acquire);
    m_sender.CreateTask();
    // The type is set once here because Emit fills in only the other fields.
    for (QN::MessageQueueItem& item : m_learnerItems)
        item.type = QN::kMessageTypeMIDI;
    m_learnerIndex = 0;
    QndlTidelockBase::initialize();
}

bool QndlTidelock::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    // Checked before the settings stamp, because choosing a destination does not go through a
    // parameter and could be missed behind the early return.
    const uint32_t choices = m_destinationChoices.load(std::memory_order_acquire);
    if (choices != m_seenDestinationChoices) {
        m_seenDestinationChoices = choices;
        // No note-off is sent from here, as it would go to a destination where the note never
        // began. Clearing lastNote lets a held pitch be played again there.
        for (KernelState& state : m_state)
            state.soundingNote = state.lastNote = kNone;
    }
    if (!m_settingsStamp.Renew(SettingsGeneration()))
        return true;
    const float fs = static_cast<float>(processSetup.sampleRate);
    for (int c = 0; c < 2; ++c) {
        auto p = [&](ChannelSetting setting) { return GetParameter(ChannelParameter(c, setting)); };
        ChannelSettings& s = m_settings[c];
        s.enabled = p(kEnable) != 0.0f;
        // Channels 1 to 16 become 0 to 15 to fit the low half of the status byte: channel 10 is
        // stored as 9, and its note-on is 0x99.
        s.midiChannel = static_cast<uint8_t>(Whole(p(kChannel), 1, 16) - 1);
        s.ccEnabled = p(kEnableCC) != 0.0f;
        if (s.ccEnabled) {
            s.ccNumber = static_cast<uint8_t>(Whole(p(kSendCC), 0, 127));
            s.ccMin = p(kCCMin);
            const float span = p(kCCMax) - s.ccMin;
            // CC Min -1 and CC Max 1 give a scale of 64, so an input of 0 comes to 64.5 before it
            // is made a data value. A maximum below the minimum gives a negative scale and a
            // falling controller. Limits that meet give 0 instead of dividing by zero.
            s.ccScale = std::fabs(span) < 1e-6f ? 0.0f : 128.0f / span;
        }
        s.noteEnabled = p(kEnableNote) != 0.0f;
        // With notes off these keep their last values. The kernel still reads noteOffMode then, to
        // decide whether a note left sounding is to be ended.
        if (s.noteEnabled) {
            s.noteOnMode = Whole(p(kNoteOnMode), kContinuous, kGated);
            s.noteOffMode = Whole(p(kNoteOffMode), kNoteOffNone, kNoteOffLegato);
            s.gateCloseMessage = p(kGateCloseMsg) != 0.0f;
            // With centre and slope at 48, an input of 0.5 gives 0.5 * 48 + 48 = 72, the note one
            // octave above the centre's 48 being 60 and this one two.
            s.pitchCentre = p(kPitchCentre);
            s.pitchSlope = p(kPitchSlope);
            s.gateThreshold = p(kGateThreshold);
            // Milliseconds to samples: 10 ms at 48 kHz is 480.
            s.maxNoteSamples = WholeSamples(p(kMaxNoteLength) * fs * 0.001f);
        }
        // Set even with notes off, since the controller uses it too. At 48 kHz a Max Rate of 1000
        // Hz means 48 samples.
        s.holdoffSamples = SamplesPerPeriod(processSetup.sampleRate, GetParameter(c == 0 ? kMaxRateL : kMaxRateR));
    }
    // About 20833 ns at 48 kHz; a rate of zero gives 0 rather than a division by zero.
    m_nanosecondsPerSample = static_cast<uint64_t>(WholeSamples(fs > 0.0f ? 1e9f / fs : 0.0f));
    m_sendToLearner = GetParameter(kSendToLearner) != 0.0f;
    return true;
}

void QndlTidelock::Emit(uint32_t sample, uint8_t status, uint8_t data1, uint8_t data2) {
    const uint8_t bytes[3] = {status, data1, data2};
    // Host time zero plus the sample's place: always past, so the message leaves at once.
    m_sender.Send(m_nanosecondsPerSample * sample, 3, bytes);
    if (!m_sendToLearner)
        return;
    // Items are used in turn, so one handed to the tracker is not overwritten until kLearnerItems
    // - 1 more messages have passed.
    QN::MessageQueueItem& item = m_learnerItems[m_learnerIndex];
    m_learnerIndex = (m_learnerIndex + 1) % kLearnerItems;
    // A status of 0x93 is split into the kind 0x90 and the channel 3.
    item.status = static_cast<uint8_t>(status & 0xF0);
    item.channel = static_cast<uint8_t>(status & 0x0F);
    item.data1 = data1;
    item.data2 = data2;
    item.sampleOffset = sample;
    QndlInstanceTracker::HandleMessageQueueItem(&item, this);
}

void QndlTidelock::Render(const float** ins, float** outs, uint32_t frames) {
    auto emit = [this](uint32_t sample, uint8_t status, uint8_t data1, uint8_t data2) {
        Emit(sample, status, data1, data2);
    };
    // The left channel takes its gate from the right input and the right from the left. Each
    // kernel covers the whole block, so the left's messages are all made before the right's.
    for (int c = 0; c < 2; ++c)
        RunChannel(m_settings[c], m_state[c], ins[c], ins[1 - c], outs[c], frames, emit);
}

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    const QN::ValueStrings* names = ParameterValueNames(static_cast<int>(id));
    return AnswerValueStrings(names, scope, id, out);
}

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const {
    return ShowsOffAtZero(static_cast<int>(id)) ? 0x200000 : 0;
}

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const int id = static_cast<int>(request.inParamID);
    if (!ShowsOffAtZero(id))
        return false;
    return QN::OffAtZero(request, GetParameter(id));
}

OSStatus QndlTidelock::GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size,
                                       uint8_t& writable) {
    if (id != kMIDIDestinationProperty || scope != QN::kGlobalScope)
        return QndlTidelockBase::GetPropertyInfo(id, scope, element, size, writable);
    // GetProperty is given no buffer size, so its caller must provide the room reported here,
    // which varies with the name.
    size = QN::TextPropertySize(m_destinationName);
    writable = 1;
    return kAudioNoError;
}

OSStatus QndlTidelock::GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) {
    if (id != kMIDIDestinationProperty || scope != QN::kGlobalScope)
        return QndlTidelockBase::GetProperty(id, scope, element, data);
    QN::CopyTextProperty(m_destinationName, data);
    return kAudioNoError;
}

OSStatus QndlTidelock::SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) {
    if (id != kMIDIDestinationProperty || scope != QN::kGlobalScope)
        return QndlTidelockBase::SetProperty(id, scope, element, data, size);
    m_destinationName = QN::PropertyString(data, size);
    m_sender.SetMIDIEndpoint(m_destinationName);
    // Raised after the endpoint is set: with the acquire load in PreRender, an audio thread that
    // sees the new count also sees what was done before it.
    m_destinationChoices.fetch_add(1, std::memory_order_acq_rel);
    return kAudioNoError;
}

void QndlTidelock::SaveState(ChunkyChunkWriter& writer) { writer.Append(kDestinationChunk, m_destinationName); }

void QndlTidelock::RestoreState(const ChunkyChunkReader& reader) {
    // A state without this chunk leaves the destination as it is. A name that is found goes
    // through the property, so it sets the endpoint and raises the count just as a host's choice
    // does.
    if (const ChunkyChunkReader::Entry* entry = reader.Find(kDestinationChunk)) {
        const std::string text = entry->AsString();
        AudioUnitSetProperty(this, kMIDIDestinationProperty, QN::kGlobalScope, 0, text.c_str(),
                             QN::TextPropertySize(text));
    }
}

} // namespace QndlTidelockCVToMIDI
