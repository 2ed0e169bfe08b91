/*
 * Runs a plug-in's block: host automation, notes and SysEx become one time-ordered MIDI queue,
 * which is worked off between spans of rendering. process() drives this in a fixed order: table
 * parameters, the PreRender veto, queued commands, OSC notes, the block's MIDI, then rendering in
 * pieces. Messages reach the script helper, which calls the plug-in's handlers before the script's
 * own. The two initialize functions prepare the hidden parameters, buffers, OSC names and tasks;
 * Withdraw ends the timers and the OSC task and leaves the instance registry before the object
 * goes away.
 */
#include "runtime/base/QndlTidelockBase.h"

#include "runtime/au/PropertyIds.h"
#include "runtime/base/ScopedFlushToZero.h"
#include "runtime/lua/LuaApi.h"
#include "runtime/registry/QndlInstanceTracker.h"
#include "platform/Preferences.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <cmath>
#include <cstring>
#include <unistd.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

std::atomic<int> g_OSCBasePort{7000};

// ---------------------------------------------------------------------------------------------
// Script helper of the base

QndlTidelockBase::TiLoLuaMIDIHelper::TiLoLuaMIDIHelper(QndlTidelockBase* plugin, QN::MessageQueue& midiQueue,
                                                       QN::OSCHelper* oscHelper)
: QN::LuaMIDIHelper(plugin, midiQueue, oscHelper), m_owner(plugin) {}

// The plug-in's handler runs first, so the script sees a note after the plug-in has already acted
// on it. The other three handlers keep the same order.
void QndlTidelockBase::TiLoLuaMIDIHelper::HandleNoteOn(int channel, uint8_t note, uint8_t velocity) {
    m_owner->HandleNoteOn(channel, note, velocity);
    QN::LuaMIDIHelper::HandleNoteOn(channel, note, velocity);
}

void QndlTidelockBase::TiLoLuaMIDIHelper::HandleNoteOff(int channel, uint8_t note, uint8_t velocity) {
    m_owner->HandleNoteOff(channel, note, velocity);
    QN::LuaMIDIHelper::HandleNoteOff(channel, note, velocity);
}

void QndlTidelockBase::TiLoLuaMIDIHelper::HandleControlChange(int channel, uint8_t controller, uint8_t value) {
    m_owner->HandleControlChange(channel, controller, value);
    QN::LuaMIDIHelper::HandleControlChange(channel, controller, value);
}

void QndlTidelockBase::TiLoLuaMIDIHelper::HandlePitchWheel(int channel, uint8_t lsb, uint8_t msb) {
    m_owner->HandlePitchWheel(channel, lsb, msb);
    QN::LuaMIDIHelper::HandlePitchWheel(channel, lsb, msb);
}

void QndlTidelockBase::TiLoLuaMIDIHelper::setGUIBoolValue(int id, int value) {
    // An id outside 0..7 is ignored, and any non-zero value is stored as 1. The getter answers 0
    // for such an id, which looks the same as a value that is off.
    if (id >= 0 && id < 8)
        m_owner->m_dataToGui.guiBoolValues[id].store(value != 0, std::memory_order_relaxed);
}

int QndlTidelockBase::TiLoLuaMIDIHelper::getGUIBoolValue(int id) const {
    return id >= 0 && id < 8 ? m_owner->m_dataToGui.guiBoolValues[id].load(std::memory_order_relaxed) : 0;
}

void QndlTidelockBase::TiLoLuaMIDIHelper::RegisterFunctions() {
    lua_State* L = State();
    QN::lua::pushcfunction(L, AddScale);
    QN::lua::setglobal(L, "addScale");
}

// addScale(name, degrees): degree d (1..16) sets bit d - 1 of the mask; other entries are ignored.
int QndlTidelockBase::TiLoLuaMIDIHelper::AddScale(lua_State* L) {
    namespace lua = QN::lua;
    const char* name = lua::checkstring(L, 1);
    lua::checktype(L, 2, LUA_TTABLE);
    const size_t length = lua::objlen(L, 2);
    const int count = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
    // Degrees {1, 3, 5} set bits 0, 2 and 4, giving 1 + 4 + 16 = 21. A repeated degree sets the
    // same bit again and changes nothing.
    uint32_t mask = 0;
    for (int i = 1; i <= count; ++i) {
        lua::rawgeti(L, 2, i);
        // Each entry is popped as soon as it is read, so the Lua stack does not grow with the
        // length of the table.
        const int degree = lua::tointeger(L, -1);
        lua::pop(L, 1);
        if (degree >= 1 && degree <= 16)
            mask |= 1u << (degree - 1);
    }
    auto* helper = static_cast<TiLoLuaMIDIHelper*>(getRefCon(L));
    // The mask travels as raw bits in a signed type: degree 16 alone sets bit 15 and arrives as
    // -32768. An override of addScale has to test bits and not compare the value as a number.
    if (helper)
        helper->m_owner->addScale(name, static_cast<int16_t>(static_cast<uint16_t>(mask)));
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Construction and start

namespace {
// process() keeps its channel pointers in arrays of kMaxChannels entries, so the declared counts
// are limited to that before the base class stores them.
int32_t LimitChannels(int count) {
    return count < 0 ? 0 : count > QndlTidelockBase::kMaxChannels ? QndlTidelockBase::kMaxChannels : count;
}
} // namespace

// The script and OSC helpers are each given the other's address, so whichever is built first
// receives a pointer to an object that does not exist yet. Their constructors may keep that
// pointer but must not use it.
QndlTidelockBase::QndlTidelockBase(int numInputs, int numOutputs, bool instrument, int oscPortOffsetIndex,
                                   long presetCount, const QndlPreset* presets, long parameterCount,
                                   const QndlParamInfo* parameterTable, int interfaceCategoryIndex)
: QndlAuBase(LimitChannels(numInputs), LimitChannels(numOutputs), 0,
             parameterCount > 0 ? static_cast<uint32_t>(parameterCount) : 0, parameterTable),
  m_luaMIDIHelper(this, m_midiQueue, &m_oscHelper), m_oscHelper(this, &m_luaMIDIHelper),
  m_midiQueue(kMidiQueueSlots, kSysExReserve), m_commandQueue(QN::MessageQueue::kDefaultSlots), m_renderInputCount(0),
  m_instrument(instrument), m_presetCount(presets && presetCount > 0 ? presetCount : 0), m_presets(presets),
  m_baseParameterCount(ParameterCount()), m_baseParameterTable(ParameterTable()),
  m_oscPortOffsetIndex(oscPortOffsetIndex), m_interfaceCategoryIndex(interfaceCategoryIndex), m_dataToGui() {
    // Every preset is completed with the table defaults for the values it does not give.
    m_presetValues.assign(static_cast<size_t>(m_presetCount) * m_baseParameterCount, 0.0f);
    // The values lie in one flat array, a row of m_baseParameterCount per preset: with 10
    // parameters, value 3 of preset 2 is at index 23. A null value list or a negative valueCount
    // gives a row made of defaults alone.
    for (long p = 0; p < m_presetCount; ++p) {
        const QndlPreset& preset = m_presets[p];
        for (uint32_t i = 0; i < m_baseParameterCount; ++i) {
            const bool given =
                preset.values && i < static_cast<uint32_t>(preset.valueCount < 0 ? 0 : preset.valueCount);
            m_presetValues[static_cast<size_t>(p) * m_baseParameterCount + i] =
                given ? preset.values[i] : m_baseParameterTable[i].defaultValue;
        }
    }

    // -1 marks a controller with no parameter behind it; getMidiControllerAssignment refuses such
    // a slot. The entries are filled in by initialize(context).
    for (Steinberg::int32& entry : m_controllerMap)
        entry = -1;
    // A plug-in without inputs still gets two input channels when rendering, and process() points
    // both at the silence buffer.
    m_renderInputCount = NumInputs() > 0 ? NumInputs() : 2;
    // Reserved once here, because QueueBlockMidi fills the list on the audio thread and treats the
    // capacity as a hard limit, so it does not allocate there.
    m_pending.reserve(kMidiQueueSlots);
}

// After release() this is the second call. m_published guards the registry entry, but CancelTimers
// and DestroyTask run again and have to bear being repeated.
QndlTidelockBase::~QndlTidelockBase() { Withdraw(); }

void QndlTidelockBase::Publish() {
    if (m_published)
        return;
    // The flag makes repeated calls harmless and tells Withdraw whether there is an entry to
    // remove.
    QndlInstanceTracker::AddInstance(this);
    m_published = true;
}

void QndlTidelockBase::Withdraw() {
    // Script timers end while every part of the plug-in is still whole.
    m_luaMIDIHelper.CancelTimers();
    m_oscHelper.DestroyTask();
    if (m_published) {
        QndlInstanceTracker::RemoveInstance(this);
        m_published = false;
    }
}

uint32 PLUGIN_API QndlTidelockBase::release() {
    if (FUnknownPrivate::atomicAdd(refCount, -1) == 0) {
        // Leave the registry and stop the tasks while the derived part is still whole.
        Withdraw();
        // A balanced addRef and release made during destruction now moves the count around -1000.
        // It does not come back to 0, which would delete the object a second time.
        refCount = -1000;
        delete this;
        return 0;
    }
    return static_cast<uint32>(refCount);
}

void QndlTidelockBase::initialize() {
    // The host may not have announced a block size yet; the buffers then take kDefaultMaxFrames,
    // and setupProcessing sizes them again later.
    OnMaxSliceChange(processSetup.maxSamplesPerBlock > 0 ? static_cast<uint32_t>(processSetup.maxSamplesPerBlock)
                                                         : kDefaultMaxFrames);
    // One port serves all instances in the process, so each instance that starts stores the
    // current preference for the others as well.
    g_OSCBasePort.store(GetPrefInt("OSC Base Port", 7000), std::memory_order_relaxed);

    // The OSC names are made once here, before any other thread can ask for them.
    const char* display = GetSecondaryAppSupportName();
    std::string rest = display ? display : "";
    // "Tidelock Foo Bar" becomes "TLFooBar": the leading product name is cut off and the spaces
    // are dropped. A name that does not begin with it keeps all its words, so "Echo" becomes
    // "TLEcho".
    const std::string product = "Tidelock";
    if (rest.compare(0, product.size(), product) == 0)
        rest.erase(0, product.size());
    m_oscName = "TL";
    for (char c : rest)
        if (c != ' ')
            m_oscName += c;
    // Emptied first, so that a repeated initialize() does not append a second set. A parameter
    // without a name still gets an empty entry, which keeps positions equal to table indices.
    m_oscParameterNames.clear();
    for (uint32_t i = 0; i < m_baseParameterCount; ++i) {
        std::string name;
        const char* text = m_baseParameterTable[i].name ? m_baseParameterTable[i].name : "";
        // The limit counts characters read, spaces included, so a long name with spaces ends up
        // shorter than 99.
        for (size_t k = 0; text[k] && k < 99; ++k)
            if (text[k] != ' ')
                name += text[k];
        m_oscParameterNames.push_back(name);
    }

    m_luaMIDIHelper.Initialize();
    m_oscHelper.Initialize();
    // The task is created last, when the names are made and both helpers have been initialized.
    m_oscHelper.CreateTask();
}

tresult PLUGIN_API QndlTidelockBase::initialize(FUnknown* context) {
    const tresult result = QndlAuBase::initialize(context);
    if (result != kResultOk)
        return result;
    if (parameters.getParameter(kPitchBendParameterID)) {
        // Registered by an earlier initialize; parameter objects live until destruction.
        return result;
    }
    // The default 0.5 is the wheel at rest. Flags of 0 mean these parameters are not declared
    // automatable; the host finds them through getMidiControllerAssignment.
    parameters.addParameter(STR16("Pitch Bend"), STR16(""), 0, 0.5, 0, kPitchBendParameterID, 0);
    // The VST 3 controller numbers continue after the 128 MIDI controllers: 128 is aftertouch and
    // 129 is pitch bend.
    m_controllerMap[129] = kPitchBendParameterID;
    parameters.addParameter(STR16("Aftertouch"), STR16(""), 0, 0.5, 0, kAftertouchParameterID, 0);
    m_controllerMap[128] = kAftertouchParameterID;
    for (int n = 0; n < 128; ++n) {
        String128 title;
        char text[16];
        std::snprintf(text, sizeof(text), "CC%d", n);
        for (int k = 0;; ++k) {
            // The character is copied before it is tested, so the terminating NUL reaches the
            // title too.
            title[k] = static_cast<TChar>(text[k]);
            if (!text[k])
                break;
        }
        parameters.addParameter(title, STR16(""), 0, 0.0, 0, kFirstCCParameterID + n, 0);
        m_controllerMap[n] = static_cast<int32>(kFirstCCParameterID + n);
    }
    return result;
}

tresult QndlTidelockBase::InitializeWithBuses(FUnknown* context, SpeakerArrangement arrangement) {
    // The qualified call bypasses virtual dispatch: a derived initialize(context) that uses this
    // helper is not entered again from here.
    const tresult result = QndlTidelockBase::initialize(context);
    if (result != kResultOk)
        return result;
    addEventInput(STR16("MIDI in"), 16);
    addAudioInput(STR16("Input"), arrangement);
    addAudioOutput(STR16("Output"), arrangement);
    return result;
}

OSStatus QndlTidelockBase::AnswerValueStrings(const QN::ValueStrings* names, uint32_t scope, uint32_t id,
                                              const QN::ValueStrings** out) {
    // Without names of its own the plug-in gives the base answer. With names, a null out still
    // succeeds, so a caller can ask whether strings exist without fetching them.
    if (!names)
        return QndlTidelockBase::GetParameterValueStrings(scope, id, out);
    if (out)
        *out = names;
    return kAudioNoError;
}

tresult PLUGIN_API QndlTidelockBase::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                        SpeakerArrangement* outputs, int32 numOuts) {
    return QndlAuBase::setBusArrangements(inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API QndlTidelockBase::setupProcessing(ProcessSetup& setup) {
    // Resizing allocates, so it belongs here and not in process(), which relies on the buffers
    // having their final size.
    if (setup.maxSamplesPerBlock > 0)
        OnMaxSliceChange(static_cast<uint32_t>(setup.maxSamplesPerBlock));
    const tresult result = QndlAuBase::setupProcessing(setup);
    // Coefficients made from the sample rate are made again.
    TouchSettings();
    return result;
}

tresult PLUGIN_API QndlTidelockBase::queryInterface(const TUID iid, void** obj) {
    // Hosts ask for IMidiMapping to learn which parameter stands for a MIDI controller. Without
    // this answer the controller map would not be consulted.
    QUERY_INTERFACE(iid, obj, IMidiMapping::iid, IMidiMapping)
    return QndlAuBase::queryInterface(iid, obj);
}

void QndlTidelockBase::OnMaxSliceChange(uint32_t maxFrames) {
    // A size of 0 would make every piece in process() 0 frames long, so its loop would not advance
    // through a block that has frames.
    if (maxFrames == 0)
        maxFrames = 1;
    // At an unchanged size the buffers are only zeroed, in place and without allocating.
    if (m_silenceFrames != maxFrames) {
        m_silence.assign(maxFrames, 0.0f);
        m_scratch.assign(maxFrames, 0.0f);
    } else {
        std::fill(m_silence.begin(), m_silence.end(), 0.0f);
        std::fill(m_scratch.begin(), m_scratch.end(), 0.0f);
    }
    m_silenceFrames = maxFrames;
}

tresult PLUGIN_API QndlTidelockBase::getMidiControllerAssignment(int32 busIndex, int16, CtrlNumber number,
                                                                 ParamID& id) {
    // The channel argument is not looked at: all channels share one parameter per controller, so
    // the original channel is lost. The range test must stay ahead of the array access.
    if (busIndex != 0 || number < 0 || number >= kHiddenControllerSlots || m_controllerMap[number] == -1)
        return kResultFalse;
    id = static_cast<ParamID>(m_controllerMap[number]);
    return kResultTrue;
}

// Queues the message on channel 0. An id that is not a hidden parameter is dropped without notice,
// and a negative offset counts as the block's start.
void QndlTidelockBase::setNonParameter(uint32_t id, double normalizedValue, int32_t sampleOffset) {
    QN::ShortMidiMessage message;
    if (QN::HiddenParameterMessage(id, normalizedValue, message))
        m_midiQueue.Write(message.status, 0, message.data1, message.data2,
                          sampleOffset > 0 ? static_cast<uint32_t>(sampleOffset) : 0);
}

// These are defaults for plug-ins that override only what they need. PreRender is the one whose
// answer matters: false makes process() return after the table parameters are set, before queued
// commands, MIDI or rendering.
bool QndlTidelockBase::PreRender(uint32_t) { return true; }
void QndlTidelockBase::DoPrecomps(uint32_t) {}
void QndlTidelockBase::PostRender(uint32_t) {}
void QndlTidelockBase::Render(const float**, float**, uint32_t) {}
void QndlTidelockBase::HandleAsynchronousMessageQueueItem(const QN::MessageQueueItem*) {}
void QndlTidelockBase::HandleNoteOn(int, uint8_t, uint8_t) {}
void QndlTidelockBase::HandleNoteOff(int, uint8_t, uint8_t) {}
void QndlTidelockBase::HandleControlChange(int, uint8_t, uint8_t) {}
void QndlTidelockBase::HandlePitchWheel(int, uint8_t, uint8_t) {}
void QndlTidelockBase::addScale(const char*, int16_t) {}
void QndlTidelockBase::SaveState(ChunkyChunkWriter&) {}
void QndlTidelockBase::RestoreState(const ChunkyChunkReader&) {}

void QndlTidelockBase::ProcessAsynchronousMessages() {
    // A null item means the queue is empty. Commands added while the loop runs are still handled
    // in this block.
    while (const QN::MessageQueueItem* item = m_commandQueue.Read())
        HandleAsynchronousMessageQueueItem(item);
}

// ---------------------------------------------------------------------------------------------
// The audio road

void QndlTidelockBase::ApplyTableParameterChanges(IParameterChanges* changes) {
    if (!changes)
        return;
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        // Table parameters have the ids below ParameterCount(); QueueBlockMidi applies the
        // opposite test, so no queue is handled by both.
        if (!queue || queue->getParameterId() >= ParameterCount() || queue->getPointCount() <= 0)
            continue;
        int32 offset = 0;
        ParamValue value = 0;
        // Only the last point counts, and it holds for the whole block: points of 0.2 at frame 0
        // and 0.8 at frame 100 give 0.8 from the first frame on.
        if (queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
            setParamNormalized(queue->getParameterId(), value);
    }
}

void QndlTidelockBase::QueueBlockMidi(ProcessData& data) {
    m_pending.clear();
    // clear() leaves the capacity as it was, so filling up to this limit does not reallocate on
    // the audio thread.
    const size_t capacity = m_pending.capacity();
    auto add = [&](const PendingMidi& item) {
        if (m_pending.size() < capacity) {
            m_pending.push_back(item);
        } else {
            // The queue could not take it either: drop it the way a full queue does.
            static const char text[] = "MessageQueue::Write() overflow\n";
            ssize_t ignored = ::write(2, text, sizeof(text) - 1);
            (void)ignored;
        }
    };

    if (IParameterChanges* changes = data.inputParameterChanges) {
        const int32 count = changes->getParameterCount();
        for (int32 i = 0; i < count; ++i) {
            IParamValueQueue* queue = changes->getParameterData(i);
            if (!queue || queue->getParameterId() < ParameterCount() || queue->getPointCount() <= 0)
                continue;
            int32 offset = 0;
            ParamValue value = 0;
            // As with table parameters, only the last point of the block is used, but here it
            // keeps its own offset: points at frames 10 and 200 become one message at 200.
            if (queue->getPoint(queue->getPointCount() - 1, offset, value) != kResultOk)
                continue;
            PendingMidi item{};
            if (!QN::HiddenParameterMessage(queue->getParameterId(), value, item.message))
                continue;
            item.offset = offset > 0 ? static_cast<uint32_t>(offset) : 0;
            add(item);
        }
    }

    if (IEventList* events = data.inputEvents) {
        const int32 count = events->getEventCount();
        for (int32 i = 0; i < count; ++i) {
            Event event{};
            if (events->getEvent(i, event) != kResultOk)
                continue;
            PendingMidi item{};
            item.offset = event.sampleOffset > 0 ? static_cast<uint32_t>(event.sampleOffset) : 0;
            if (event.type == Event::kNoteOnEvent || event.type == Event::kNoteOffEvent) {
                const bool on = event.type == Event::kNoteOnEvent;
                const int16 channel = on ? event.noteOn.channel : event.noteOff.channel;
                const int16 pitch = on ? event.noteOn.pitch : event.noteOff.pitch;
                // Without this test the casts to uint8_t below would turn a pitch of -1 into 255.
                if (channel < 0 || channel > 15 || pitch < 0 || pitch > 127)
                    continue;
                const float hostVelocity = on ? event.noteOn.velocity : event.noteOff.velocity;
                // A velocity of 0.003 gives 0.381, which truncates to 0; the step below raises it
                // to 1 so that the note sounds.
                int32_t velocity = QN::MidiVelocity(hostVelocity);
                // A note-on of velocity 0 is MIDI's note-off; one that is soft but not silent
                // still starts a note.
                if (on && velocity == 0 && hostVelocity > 0.0f)
                    velocity = 1;
                item.message = {static_cast<uint8_t>(on ? 0x90 : 0x80), static_cast<uint8_t>(pitch),
                                static_cast<uint8_t>(velocity)};
                item.channel = static_cast<uint8_t>(channel);
                add(item);
            } else if (event.type == Event::kDataEvent && event.data.type == DataEvent::kMidiSysEx) {
                // WriteSysEx takes no offset, so a SysEx message goes to the block's start. After
                // sorting it stands behind items at offset 0 that were collected earlier and ahead
                // of everything at a later offset.
                item.offset = 0;
                item.isSysEx = true;
                // Only the host's pointer is kept; it is used up when the list is written out
                // below, within the same call.
                item.sysEx = event.data.bytes;
                item.sysExSize = event.data.bytes ? event.data.size : 0;
                add(item);
            }
        }
    }

    // Stable insertion sort by offset: hosts mostly send events in order, so this is linear in
    // practice, and it keeps the hand-over order of items at one offset.
    for (size_t i = 1; i < m_pending.size(); ++i) {
        const PendingMidi item = m_pending[i];
        size_t j = i;
        // The strict comparison leaves equal offsets in place. A controller at 64, a note at 0 and
        // a note at 64 come out as note 0, controller 64, note 64; controllers go first at a
        // shared offset because they were collected first.
        while (j > 0 && m_pending[j - 1].offset > item.offset) {
            m_pending[j] = m_pending[j - 1];
            --j;
        }
        m_pending[j] = item;
    }
    // The order matters to the reader: NextSliceMessage looks only at the front item, so a late
    // one in front would hold back earlier ones behind it.
    for (const PendingMidi& item : m_pending) {
        if (item.isSysEx)
            m_midiQueue.WriteSysEx(item.sysEx, item.sysExSize);
        else
            m_midiQueue.Write(item.message.status, item.channel, item.message.data1, item.message.data2, item.offset);
    }
}

tresult PLUGIN_API QndlTidelockBase::process(ProcessData& data) {
    const QN::ScopedFlushToZero flushToZero;
    // Automation a host sends only here still reaches the table parameters.
    ApplyTableParameterChanges(data.inputParameterChanges);

    // The context belongs to the host and is valid for this call only, which is why both ways out
    // set the pointer back to null.
    m_processContext = data.processContext;
    const uint32_t frames = data.numSamples > 0 ? static_cast<uint32_t>(data.numSamples) : 0;
    if (!PreRender(frames)) {
        m_processContext = nullptr;
        return kResultOk;
    }
    ProcessAsynchronousMessages();
    // Notes played over OSC reach the handlers here, on the audio thread, at the block's start.
    m_oscHelper.HandlePendingNotes();
    QndlAuBase::process(data);
    QueueBlockMidi(data);

    // A block longer than the silence buffer is rendered in pieces no longer than it.
    const uint32_t pieceMax = m_silenceFrames;
    uint32_t done = 0;
    // 1000 frames with a 512-frame buffer make pieces of 512 and 488. The test stands at the end
    // so that a block of 0 frames, which hosts send to deliver parameter changes alone, still
    // makes one pass.
    do {
        const uint32_t piece = frames - done < pieceMax ? frames - done : pieceMax;
        const float* ins[kMaxChannels];
        float* outs[kMaxChannels];

        if (NumInputs() == 0) {
            for (int32_t c = 0; c < m_renderInputCount; ++c)
                ins[c] = m_silence.data();
        } else {
            // Buses are flattened into one channel list, so two stereo buses fill ins[0] to
            // ins[3]. Host pointers move on by done, while the silence buffer is used from its
            // start for each piece, which is never longer than it.
            int32_t c = 0;
            for (int32 b = 0; b < data.numInputs && data.inputs && c < NumInputs(); ++b) {
                const AudioBusBuffers& bus = data.inputs[b];
                for (int32 k = 0; k < bus.numChannels && c < NumInputs(); ++k)
                    ins[c++] = bus.channelBuffers32 && bus.channelBuffers32[k] ? bus.channelBuffers32[k] + done
                                                                               : m_silence.data();
            }
            while (c < m_renderInputCount)
                ins[c++] = m_silence.data();
        }
        {
            // All absent channels share the one scratch buffer, so what it holds after rendering
            // has no meaning.
            int32_t c = 0;
            for (int32 b = 0; b < data.numOutputs && data.outputs && c < NumOutputs(); ++b) {
                const AudioBusBuffers& bus = data.outputs[b];
                for (int32 k = 0; k < bus.numChannels && c < NumOutputs(); ++k)
                    outs[c++] = bus.channelBuffers32 && bus.channelBuffers32[k] ? bus.channelBuffers32[k] + done
                                                                                : m_scratch.data();
            }
            // Channels the host does not give are written to a buffer of our own.
            while (c < NumOutputs())
                outs[c++] = m_scratch.data();
        }

        // Set before rendering, because MessageOffset subtracts it to turn block offsets into
        // offsets within this piece.
        m_messageTimeBase = done;
        m_lastPiece = done + piece >= frames;
        ProcessMessagesAndRender(ins, outs, piece);
        done += piece;
    } while (done < frames);
    m_messageTimeBase = 0;
    m_lastPiece = true;

    PostRender(frames);
    m_processContext = nullptr;
    return kResultOk;
}

uint32_t QndlTidelockBase::MessageOffset(const QN::MessageQueueItem& item) const {
    // In a piece that starts at frame 512, a message at 700 gets offset 188. One that is already
    // due gets 0, where the unsigned subtraction would wrap to a huge number.
    return item.sampleOffset > m_messageTimeBase ? item.sampleOffset - m_messageTimeBase : 0;
}

QN::MessageQueueItem* QndlTidelockBase::NextSliceMessage(uint32_t frames, uint32_t& offset) {
    QN::MessageQueueItem* item = m_midiQueue.Peek();
    if (!item)
        return nullptr;
    offset = MessageOffset(*item);
    // The item was only peeked at, so one that belongs to a later piece stays at the front of the
    // queue until that piece asks for it.
    if (HeldForNextPiece(offset, frames))
        return nullptr;
    return m_midiQueue.Read();
}

void QndlTidelockBase::ProcessMessagesAndRender(const float** ins, float** outs, uint32_t frames) {
    WalkSlices(
        ins, outs, frames,
        [this](const float** spanIns, float** spanOuts, uint32_t length, bool) {
            // DoPrecomps gets the same length as the Render that follows, so values worked out per
            // span match the frames they are used for.
            DoPrecomps(length);
            Render(spanIns, spanOuts, length);
        },
        [this](const QN::MessageQueueItem* item) { m_luaMIDIHelper.HandleMessageQueueItem(item); });
}

// ---------------------------------------------------------------------------------------------
// Base properties

OSStatus QndlTidelockBase::GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t, uint32_t& size, uint8_t& writable) {
    writable = 0;
    switch (id) {
    case kParameterStringFromValueProperty: size = sizeof(AudioUnitParameterStringFromValue); return kAudioNoError;
    case kDataToGuiProperty:
    case kPrimaryAppSupportNameProperty:
    case kSecondaryAppSupportNameProperty:
    case kOSCNameProperty:
    case kOSCParameterNamesProperty:
    case kOSCHelperProperty:
    case kParameterTableProperty:
    // The reader receives an address, not a copy: what it points to stays the plug-in's and must
    // not be used after the plug-in is gone.
    case kGuiFilenameProperty: size = sizeof(void*); return kAudioNoError;
    case kParameterCountProperty:
    case kOSCPortOffsetProperty: size = sizeof(int32_t); return kAudioNoError;
    case kReapplyOSCPortOffsetProperty:
        if (scope != 0)
            return kAudioUnitErr_InvalidProperty;
        // The written byte carries nothing, since SetProperty does not look at the data; the write
        // itself is the request.
        size = 1;
        writable = 1;
        return kAudioNoError;
    case kNeedToSaveUIDsProperty:
    case kAlwaysFalseProperty: size = 1; return kAudioNoError;
    default: return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus QndlTidelockBase::GetProperty(uint32_t id, uint32_t, uint32_t, void* data) {
    if (!data)
        return kAudioUnitErr_InvalidProperty;
    auto putPointer = [data](const void* pointer) { std::memcpy(data, &pointer, sizeof(pointer)); };
    switch (id) {
    case kParameterStringFromValueProperty: {
        auto* request = static_cast<AudioUnitParameterStringFromValue*>(data);
        // Cleared before the lookup, so a request that fails does not hand back whatever pointer
        // the caller left there.
        request->outString = nullptr;
        return GetParameterStringFromValue(*request) ? kAudioNoError : kAudioUnitErr_InvalidParameter;
    }
    case kDataToGuiProperty: putPointer(&m_dataToGui); return kAudioNoError;
    case kPrimaryAppSupportNameProperty: putPointer(GetPrimaryAppSupportName()); return kAudioNoError;
    case kSecondaryAppSupportNameProperty: putPointer(GetSecondaryAppSupportName()); return kAudioNoError;
    // This address holds until initialize() builds the name again.
    case kOSCNameProperty: putPointer(m_oscName.c_str()); return kAudioNoError;
    case kOSCParameterNamesProperty: putPointer(&m_oscParameterNames); return kAudioNoError;
    case kOSCHelperProperty: putPointer(&m_oscHelper); return kAudioNoError;
    case kParameterTableProperty: putPointer(m_baseParameterTable); return kAudioNoError;
    case kGuiFilenameProperty: putPointer(GetSecondaryGuiFilename()); return kAudioNoError;
    case kParameterCountProperty: {
        const int32_t count = static_cast<int32_t>(m_baseParameterCount);
        std::memcpy(data, &count, sizeof(count));
        return kAudioNoError;
    }
    case kOSCPortOffsetProperty: {
        const float value = GetParameter(m_oscPortOffsetIndex);
        // Converting NaN or an infinity to an integer is undefined, so these give offset 0; 2.9
        // gives 2.
        const int32_t offset = std::isfinite(value) ? static_cast<int32_t>(std::trunc(value)) : 0;
        std::memcpy(data, &offset, sizeof(offset));
        return kAudioNoError;
    }
    case kNeedToSaveUIDsProperty:
    case kAlwaysFalseProperty: *static_cast<uint8_t*>(data) = 0; return kAudioNoError;
    default: return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus QndlTidelockBase::SetProperty(uint32_t id, uint32_t scope, uint32_t, const void*, uint32_t) {
    if (id == kReapplyOSCPortOffsetProperty && scope == 0) {
        // The parameter is set to the value it already has, so that whatever SetParameter does on
        // a write is done once more.
        SetParameter(m_oscPortOffsetIndex, GetParameter(m_oscPortOffsetIndex));
        return kAudioNoError;
    }
    return kAudioUnitErr_InvalidProperty;
}
