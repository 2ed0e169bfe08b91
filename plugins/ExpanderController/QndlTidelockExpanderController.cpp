/*
 * Runs what the expander controllers have in common: transport, queued MIDI and packets from a
 * virtual destination become serial runs on m_streams and gates in m_groups. PreRender follows the
 * transport; ProcessMessagesAndRender then cuts the block at queue items, clock ticks and trigger
 * ends, and DoPrecomps prepares each span before RenderPlayback fills it. Parameter reads are
 * cached against SettingsGeneration(), so the readers may be called from many places at little
 * cost. Derived controllers join in through hooks such as PrecomputeSlice and
 * HandleControllerMidi.
 */
#include "plugins/ExpanderController/QndlTidelockExpanderController.h"

#include "plugins/transport/TransportContext.h"
#include "plugins/expander/SerialTiming.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace QndlTidelockExpander;

namespace QndlTidelockExpanderController {

namespace {

const QndlPreset kPresets[1] = {{"Defaults", 0, nullptr}};
constexpr int kInputBuses = 4;

} // namespace

QndlTidelockExpanderController::QndlTidelockExpanderController(const ExpanderControllerLayout& layout, bool instrument,
                                                               int oscPortOffsetIndex, long parameterCount,
                                                               const QndlParamInfo* table)
: QndlTidelockBase(kInputChannels, kOutputChannels, instrument, oscPortOffsetIndex, 1, kPresets, parameterCount, table,
                   -1),
  m_layout(layout) {
    m_groups.SetGroupCount(layout.groupCount);
}

QndlTidelockExpanderController::~QndlTidelockExpanderController() {
    // Scripts and timers end before the destination goes.
    Withdraw();
    m_packets.reset();
}

// Buses are added only after the base has succeeded, so a failed call leaves none behind from
// here.
tresult PLUGIN_API QndlTidelockExpanderController::initialize(FUnknown* context) {
    const tresult result = QndlTidelockBase::initialize(context);
    if (result != kResultOk)
        return result;
    addEventInput(STR16("MIDI in"), 16);
    // An instrument's audio inputs are declared auxiliary, an effect's main; all four buses get
    // the same type.
    const BusType type = IsInstrument() ? kAux : kMain;
    for (int bus = 1; bus <= kInputBuses; ++bus) {
        char text[16];
        std::snprintf(text, sizeof(text), "Input%d", bus);
        String128 name{};
        // Widens the ASCII name to TChar; the array starts zeroed, so the copy needs no terminator
        // of its own.
        for (int k = 0; text[k]; ++k)
            name[k] = static_cast<TChar>(text[k]);
        addAudioInput(name, SpeakerArr::kStereo, type);
    }
    addAudioOutput(STR16("Output"), SpeakerArr::kStereo);
    return result;
}

// Returns playback to its starting state. Clearing the "read" flags forces fresh parameter reads
// even if the settings generation has not moved.
void QndlTidelockExpanderController::initialize() {
    m_clock.Reset();
    m_forwarder.Reset();
    m_streams.Reset();
    m_groups.Reset();
    m_groups.SetGroupCount(m_layout.groupCount);
    m_clockSettings = ClockSettings();
    m_clockSettingsRead = false;
    m_testSignal = 0;
    m_polyphony = 0;
    m_firstGate = 0;
    // With the previous state off, a "Send" that is already on counts as newly pressed and goes
    // out once in the first slice.
    m_previousSend = false;
    m_channelsRead = false;
    m_sliceRead = false;
    ResetController();
    // An existing source is kept, so repeated calls neither replace the destination nor discard
    // one given through SetPacketSource.
    if (!m_packets)
        m_packets = MakeVirtualDestination(GetSecondaryAppSupportName());
    // Reserved here so that GetPacket need not allocate on the audio thread.
    if (m_packets)
        m_packet.reserve(m_packets->MaxPacketBytes());
    QndlTidelockBase::initialize();
}

void QndlTidelockExpanderController::SetPacketSource(std::unique_ptr<MidiPacketSource> source) {
    m_packets = std::move(source);
    if (m_packets)
        m_packet.reserve(m_packets->MaxPacketBytes());
}

float QndlTidelockExpanderController::SampleRate() const {
    const double rate = processSetup.sampleRate;
    // Zero, negative, NaN and absurdly high rates fail the test and give 44100, so trigger lengths
    // are always worked out from a usable rate.
    return rate > 0.0 && rate < 1.0e7 ? static_cast<float>(rate) : 44100.0f;
}

// ---------------------------------------------------------------------------------------------
// Settings

void QndlTidelockExpanderController::GetChannelsAndRanges() {
    // The generation is taken before the reads: a change during them is seen next time.
    const uint32_t generation = SettingsGeneration();
    const float rate = SampleRate();
    // The rate is compared too, because trigger lengths are kept in samples and go stale when it
    // alone changes.
    if (m_channelsRead && generation == m_channelsGeneration && rate == m_channelsRate)
        return;
    m_channelsRead = true;
    m_channelsGeneration = generation;
    m_channelsRate = rate;
    const ExpanderControllerLayout& l = m_layout;
    ForwardSettings forward;
    forward.outChannel = ReadIndex(l.midiOutChannel, 0, kMidiOutChannelOmni);
    forward.channelise = ReadIndex(l.channelise, 0, 16);
    forward.polyphony = ReadIndex(l.polyphony, 0, kMaxVoices - 1);
    forward.matchNoteOffs = ReadIndex(l.matchNoteOffs, 0, 1) != 0;
    // Keeps the polyphony as asked, since ConfigureStreams works from it; the reduction below
    // applies to the forwarder only.
    m_polyphony = forward.polyphony;
    // Voices only on streams that drive a gate of their own: with "MIDI Out Output" near the
    // last gate, fewer streams are in use than asked for.
    ConfigureStreams();
    // For example, a setting of 3 with two streams in use becomes 1.
    if (forward.polyphony > m_streams.StreamsInUse() - 1)
        forward.polyphony = m_streams.StreamsInUse() - 1;
    m_forwarder.Configure(forward, m_streams);
    for (int n = 0; n < l.groupCount; ++n) {
        GateGroupSettings group;
        group.channel = ReadIndex(l.GroupChannel(n), 0, 16);
        // On channel 0 the other parameters are not read and stay at their defaults, but Configure
        // still runs, so a group just set to 0 loses its old settings.
        if (group.channel != 0) {
            group.baseNote = ReadIndex(l.GroupBaseNote(n), 0, 127);
            for (int k = 0; k < kGatesPerGroup; ++k)
                group.triggerLength[k] = TriggerSamples(GetParameter(l.TriggerLength(n, k)), rate);
            for (int a = 0; a < kAccentsPerGroup; ++a)
                group.accent[a] = ReadIndex(l.Accent(n, a), 0, 1) != 0;
        }
        m_groups.Configure(n, group);
    }
    RefreshControllerSettings();
}

// Reads what may change from slice to slice. The clock settings go to m_sliceClock, which is
// copied to m_clockSettings only at the start of a block, so a clock change in mid-block waits for
// the next one.
void QndlTidelockExpanderController::ReadSliceSettings() {
    const uint32_t generation = SettingsGeneration();
    if (m_sliceRead && generation == m_sliceGeneration)
        return;
    m_sliceRead = true;
    m_sliceGeneration = generation;
    const ExpanderControllerLayout& l = m_layout;
    // The first byte may be a status byte and takes the full 0 to 255; the other two are MIDI data
    // and stop at 127.
    m_sendBytes[0] = static_cast<uint8_t>(ReadIndex(l.byte1, 0, 255));
    m_sendBytes[1] = static_cast<uint8_t>(ReadIndex(l.byte1 + 1, 0, 127));
    m_sendBytes[2] = static_cast<uint8_t>(ReadIndex(l.byte1 + 2, 0, 127));
    m_sendCount = ReadIndex(l.bytes, 1, 3);
    m_send = ReadIndex(l.send, 0, 1) != 0;
    m_firstGate = ReadIndex(l.midiOutOutput, 0, l.gateCount - 1);
    m_testSignal = ReadIndex(l.testSignal, 0, 255);
    ClockSettings clock;
    clock.clockOn = ReadIndex(l.midiOutClock, 0, 1) != 0;
    clock.useSpp = ReadIndex(l.useSpp, 0, 1) != 0;
    const float swing = GetParameter(l.clockSwing);
    // An out-of-range or NaN swing falls back to 50 instead of the nearest limit: 120 gives 50,
    // not 100. The offset falls back to 0 in the same way.
    clock.swingPercent = swing >= 0.0f && swing <= 100.0f ? swing : 50.0f;
    clock.swingType = ReadIndex(l.clockSwingType, 0, 1);
    const float offset = GetParameter(l.clockOffset);
    clock.offsetMs = offset >= -100.0f && offset <= 100.0f ? offset : 0.0f;
    // The delays are carried over because PreRender reads them itself, once per block.
    clock.delayStartSlice = m_clockSettings.delayStartSlice;
    clock.delayStopSlice = m_clockSettings.delayStopSlice;
    m_sliceClock = clock;
}

// Not cached like the parameter reads: the mute comes from the clock and can change without any
// parameter moving.
void QndlTidelockExpanderController::ConfigureStreams() {
    MidiOutSettings settings;
    settings.timing = m_layout.timing;
    settings.gateCount = m_layout.gateCount;
    settings.firstGate = m_firstGate;
    settings.polyphony = m_polyphony;
    settings.rateClass = RateClass(processSetup.sampleRate);
    settings.mute = m_clock.SerialMute();
    settings.testPattern = m_testSignal != 0;
    m_streams.Configure(settings);
}

// ---------------------------------------------------------------------------------------------
// The audio road

bool QndlTidelockExpanderController::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    // The clock runs on the previous block's settings here (the first block, which has none, on
    // its own); only the delays are read now.
    if (!m_clockSettingsRead) {
        ReadSliceSettings();
        m_clockSettings = m_sliceClock;
        m_clockSettingsRead = true;
    }
    // Read before ReadTransport so that a changed delay already applies to a start or stop found
    // in this block.
    m_clockSettings.delayStartSlice = ReadIndex(m_layout.delayStartSlice, 0, 1) != 0;
    m_clockSettings.delayStopSlice = ReadIndex(m_layout.delayStopSlice, 0, 1) != 0;
    const MidiClock::Edge edge =
        m_clock.ReadTransport(QndlTidelockGlobals::ReadTransportContext(m_processContext), m_clockSettings, frames);
    if (edge == MidiClock::Edge::kStop)
        m_forwarder.StopHeldNotes(m_streams);
    return true;
}

void QndlTidelockExpanderController::DoPrecomps(uint32_t frames) {
    ReadSliceSettings();
    ConfigureStreams();
    // Sends on the rising edge only: held on over ten slices, "Send" queues its bytes once, and it
    // must be seen off in a slice before it can fire again.
    if (m_send && !m_previousSend)
        m_streams.AppendRun(m_sendBytes, static_cast<size_t>(m_sendCount));
    m_previousSend = m_send;
    // Comes last, so the derived controller prepares its slice with the streams configured and any
    // "Send" run already queued.
    PrecomputeSlice(frames);
}

void QndlTidelockExpanderController::ProcessMessagesAndRender(const float** ins, float** outs, uint32_t frames) {
    // Must precede GetChannelsAndRanges, whose stream setup uses the first gate and test signal
    // read here.
    ReadSliceSettings();
    GetChannelsAndRanges();
    // An unchanged generation leaves m_sliceClock untouched, so the delays PreRender has just read
    // are copied in before it replaces m_clockSettings.
    m_sliceClock.delayStartSlice = m_clockSettings.delayStartSlice;
    m_sliceClock.delayStopSlice = m_clockSettings.delayStopSlice;
    m_clockSettings = m_sliceClock;
    m_clockSettingsRead = true;
    // Needed even after GetChannelsAndRanges, which returns early without configuring when nothing
    // has changed.
    ConfigureStreams();
    ProcessExternalMIDI();
    m_clock.BeginBlock(m_clockSettings, processSetup.sampleRate, m_streams);

    // Frames rendered so far, which tells the item callback at which sample of the block it
    // stands.
    uint32_t position = 0;
    WalkSlices(
        ins, outs, frames,
        [this, &position](const float** spanIns, float** spanOuts, uint32_t length, bool) {
            DoPrecomps(length);
            // RenderPlayback takes its length by reference; the copy keeps the gate timing and
            // position on the full span whatever it writes back.
            uint32_t rendered = length;
            RenderPlayback(spanIns, spanOuts, rendered);
            m_groups.Advance(length);
            position += length;
        },
        [this, &position](const QN::MessageQueueItem* item) {
            // A tick due at the item's sample goes out first (a start before the notes it starts).
            SendDueTick(position);
            m_luaMIDIHelper.HandleMessageQueueItem(item);
            HandleMessageQueueItemPlayback(item);
        },
        [this](uint32_t position, uint32_t length) { return BeginSpan(position, length); });

    // Items stamped at or beyond the block's end are late, not future: every one of them is
    // handed over now, so none blocks the queue for the blocks that follow.
    uint32_t offset = 0;
    // The slot count bounds the loop, so items arriving while it drains cannot keep it going.
    for (uint32_t n = 0; n < QndlTidelockBase::kMidiQueueSlots; ++n) {
        QN::MessageQueueItem* item = NextSliceMessage(frames, offset);
        if (!item)
            break;
        m_luaMIDIHelper.HandleMessageQueueItem(item);
        HandleMessageQueueItemPlayback(item);
    }
    // A tick at exactly frames, such as 512 in a block of 512, has no sample in this block;
    // EndBlock is told of it.
    m_clock.EndBlock(m_clock.NextTick() == frames);
}

// Called at each span start and before each queue item; it does nothing while no tick is pending
// or the next one still lies ahead.
void QndlTidelockExpanderController::SendDueTick(uint32_t position) {
    if (m_clock.NextTick() == MidiClock::kNoTick || m_clock.NextTick() > position)
        return;
    // The tick's bytes go out on the streams as this slice configures them.
    ReadSliceSettings();
    ConfigureStreams();
    m_clock.SendTick(m_streams);
}

// Shortens a span so that ticks and trigger ends fall on its edges. At position 100 with 256
// frames left, a tick at 164 cuts it to 64, and a trigger ending in 40 frames cuts it to 40.
uint32_t QndlTidelockExpanderController::BeginSpan(uint32_t position, uint32_t length) {
    SendDueTick(position);
    uint32_t span = length;
    const uint32_t tick = m_clock.NextTick();
    // The tick is a position in the block, so the start is subtracted; requiring tick > position
    // keeps the unsigned difference from wrapping.
    if (tick != MidiClock::kNoTick && tick > position && tick - position < span)
        span = tick - position;
    // Already counted from the current sample, unlike the tick; a negative value means no trigger
    // is running.
    const int32_t trigger = m_groups.NextTriggerEnd();
    if (trigger >= 0 && static_cast<uint32_t>(trigger) < span)
        span = static_cast<uint32_t>(trigger);
    // A span of 0 would make no progress, so at least one frame is rendered.
    return span < 1 ? 1 : span;
}

void QndlTidelockExpanderController::ProcessExternalMIDI() {
    if (!m_packets)
        return;
    // The cap bounds the work per block, and packets beyond it wait for the next. Their bytes go
    // straight to the streams, bypassing the forwarder's channel and voice handling.
    for (int n = 0; n < kMaxPacketsPerBlock && m_packets->HasPacket(); ++n) {
        m_packets->GetPacket(m_packet);
        if (!m_packet.empty())
            m_streams.AppendRun(m_packet.data(), m_packet.size());
    }
}

void QndlTidelockExpanderController::HandleMessageQueueItemPlayback(const QN::MessageQueueItem* item) {
    if (!item)
        return;
    // Refreshed for each item, so a parameter change made earlier in the block already applies to
    // it.
    GetChannelsAndRanges();
    if (item->type == QN::kMessageTypeSysEx) {
        m_forwarder.ForwardSysEx(item->bytes.data(), item->bytes.size(), m_streams);
        return;
    }
    if (item->type != QN::kMessageTypeMIDI)
        return;
    ControllerMidi message;
    // The low four bits are dropped because the channel travels in its own field: 0x93 becomes
    // 0x90.
    message.status = static_cast<uint8_t>(item->status & 0xF0);
    message.channel = item->channel;
    message.data1 = item->data1;
    message.data2 = item->data2;
    m_forwarder.Forward(message, m_streams);
    // The forwarder has had the message by now; gates take channel messages only, and a system
    // status such as 0xF8 has been masked to 0xF0 and ends here.
    if (message.status == 0xF0 || message.status < 0x80 || message.channel > 15)
        return;
    if (message.CarriesNote() && message.data1 > 127)
        return;
    m_groups.Handle(message);
    HandleControllerMidi(message);
}

// Plays controller 120, All Sound Off, on each channel through the normal path, so forwarder, gate
// groups and derived controller all receive it.
void QndlTidelockExpanderController::ResetAllChannels() {
    QN::MessageQueueItem item;
    item.type = QN::kMessageTypeMIDI;
    item.status = 0xB0;
    item.data1 = 120;
    item.data2 = 0;
    for (int ch = 0; ch < kMidiChannels; ++ch) {
        item.channel = static_cast<uint8_t>(ch);
        HandleMessageQueueItemPlayback(&item);
    }
}

void QndlTidelockExpanderController::HandleAsynchronousMessageQueueItem(const QN::MessageQueueItem* item) {
    if (!item)
        return;
    if (item->type == QN::kMessageTypeMIDI || item->type == QN::kMessageTypeSysEx) {
        HandleMessageQueueItemPlayback(item);
        return;
    }
    // SetProperty only queues this command word; the reset itself is carried out here.
    if (item->type == QN::kMessageTypeCommand && item->CommandWord() == kResetProperty)
        ResetAllChannels();
}

// ---------------------------------------------------------------------------------------------
// Properties and state

OSStatus QndlTidelockExpanderController::GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size,
                                                         uint8_t& writable) {
    if (id == kResetProperty) {
        size = 1;
        writable = 1;
        return kAudioNoError;
    }
    return QndlTidelockBase::GetPropertyInfo(id, scope, element, size, writable);
}

OSStatus QndlTidelockExpanderController::SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data,
                                                     uint32_t size) {
    // Neither data nor size is looked at: any write in scope 0 triggers a reset.
    if (id == kResetProperty && scope == 0) {
        m_commandQueue.Write(static_cast<uint32_t>(kResetProperty));
        return kAudioNoError;
    }
    return QndlTidelockBase::SetProperty(id, scope, element, data, size);
}

void QndlTidelockExpanderController::SaveState(ChunkyChunkWriter& writer) {
    QndlTidelockBase::SaveState(writer);
    // Also without a port (no MIDI service just now): the id stays the project's.
    if (!m_packets)
        return;
    const int32_t id = m_packets->UniqueId();
    char bytes[4];
    // Stored low byte first whatever the machine's byte order: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((static_cast<uint32_t>(id) >> (8 * i)) & 0xFF);
    writer.Append(kDestinationChunk, bytes, 4);
}

void QndlTidelockExpanderController::RestoreState(const ChunkyChunkReader& reader) {
    QndlTidelockBase::RestoreState(reader);
    if (!m_packets)
        return;
    const ChunkyChunkReader::Entry* entry = reader.Find(kDestinationChunk);
    // A missing or short chunk leaves the current id in place.
    if (!entry || entry->length < 4 || !entry->data)
        return;
    uint32_t id = 0;
    for (int i = 0; i < 4; ++i)
        id |= static_cast<uint32_t>(static_cast<uint8_t>(entry->data[i])) << (8 * i);
    m_packets->SetUniqueId(static_cast<int32_t>(id));
}

uint32_t QndlTidelockExpanderController::GetParameterInfoFlags(uint32_t id) const {
    return id < ParameterCount() && ShowsOffAtZero(static_cast<int>(id)) ? 0x200000 : 0;
}

bool QndlTidelockExpanderController::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const int id = static_cast<int>(request.inParamID);
    // The unsigned id is checked first, so one too large for the table never reaches
    // ShowsOffAtZero.
    if (request.inParamID >= ParameterCount() || !ShowsOffAtZero(id))
        return false;
    // Without a value in the request, the parameter's current one is used.
    const float value = request.inValue ? *request.inValue : GetParameter(id);
    // For other values the request still counts as handled, but outString is left as it came.
    if (value == 0.0f)
        request.outString = "Off";
    return true;
}

} // namespace QndlTidelockExpanderController
