/*
 * Implements a VST 3 component and its controller as one object that records what the host does to
 * it. initialize() adds the parameters and buses, process() copies block layout, events and
 * parameter points into storage sized by the constructor, and getState() prints parameters and
 * record as text, of which setState() reads back only the parameter lines. Many of the setup calls
 * also leave an entry in the module's lifecycle log through noteLifecycle(). initialize() must
 * succeed before process() runs, because process() uses the Gain parameter without checking that
 * it exists.
 */
#include "host/probe/ProbePlugin.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstpluginterfacesupport.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/vst/vstparameters.h"

namespace TLHostProbe {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
// Capacities of the record. Entries beyond them are counted but not stored, and getState() reports
// the excess on its overflow line.
constexpr size_t kMaxBlocks = 8192;
constexpr size_t kMaxEvents = 8192;
constexpr size_t kMaxPoints = 8192;
} // namespace

ProbePlugin::ProbePlugin(bool instrument) : m_instrument(instrument) {
    // resize() and not reserve(), because process() assigns to existing elements by index and so
    // needs no allocation to store a record. The elements start zeroed, so a block without a
    // process context prints zeros for the context fields.
    m_blocks.resize(kMaxBlocks);
    m_events.resize(kMaxEvents);
    m_points.resize(kMaxPoints);
    noteLifecycle("construct");
}

ProbePlugin::~ProbePlugin() { noteLifecycle("destroy"); }

tresult PLUGIN_API ProbePlugin::initialize(FUnknown* context) {
    // The base class has to accept the context first; if it fails, no parameter or bus is set up
    // and nothing is logged.
    const tresult r = EditController::initialize(context);
    if (r != kResultOk)
        return r;
    // Records what the host context answers: its name and whether it offers IPlugInterfaceSupport
    // (and through it claims IComponent).
    std::string host = "?";
    if (FUnknownPtr<IHostApplication> app(context); app) {
        String128 name{};
        if (app->getName(name) == kResultOk) {
            // Characters outside ASCII become '?'. If the host offers no IHostApplication or
            // getName() fails, the initial "?" stays as the whole name.
            host.clear();
            for (size_t i = 0; i < 128 && name[i]; ++i)
                host += static_cast<char>(name[i] < 128 ? name[i] : '?');
        }
    }
    FUnknownPtr<IPlugInterfaceSupport> support(context);
    const bool supportsComponent = support && support->isPlugInterfaceSupported(IComponent::iid) == kResultTrue;
    // A host named Test that supports IComponent gives "initialize(Test,support=1)".
    noteLifecycle(("initialize(" + host + ",support=" + (supportsComponent ? "1" : "0") + ")").c_str());
    parameters.addParameter(new RangeParameter(STR16("Gain"), kGainId, STR16("dB"), -60.0, 12.0, 0.0));
    // Three strings make a list of two steps, so Alpha, Beta and Gamma lie at normalized 0, 0.5
    // and 1. The parameter container takes ownership of the object, so it is not deleted here.
    auto* mode = new StringListParameter(STR16("Mode"), kModeId);
    mode->appendString(STR16("Alpha"));
    mode->appendString(STR16("Beta"));
    mode->appendString(STR16("Gamma"));
    parameters.addParameter(mode);
    parameters.addParameter(STR16("Touch"), nullptr, 0, 0.0, ParameterInfo::kCanAutomate, kTouchId);
    parameters.addParameter(STR16("Mod Wheel"), nullptr, 0, 0.0, 0, kModWheelId);
    // 0.5 is the middle of the normalized range, where a pitch bend wheel rests.
    parameters.addParameter(STR16("Bend"), nullptr, 0, 0.5, ParameterInfo::kIsHidden, kBendId);

    // The order matters: process() takes bus 0 as the main bus and bus 1 as the sidechain or aux.
    // The buses start inactive, and m_eventOut stays empty, so the host is told of no event
    // outputs.
    m_audioIn = {{u"Input", 2, kMain, false}, {u"Sidechain", 1, kAux, false}};
    m_audioOut = {{u"Output", 2, kMain, false}, {u"Aux", 1, kAux, false}};
    m_eventIn = {{u"MIDI in", 16, kMain, false}};
    return kResultOk;
}

tresult PLUGIN_API ProbePlugin::terminate() {
    noteLifecycle("terminate");
    return EditController::terminate();
}

// Returns a reference so that activateBus() can change the stored entry. A type other than kAudio
// selects the event lists.
std::vector<ProbePlugin::Bus>& ProbePlugin::buses(MediaType type, BusDirection dir) {
    if (type == kAudio)
        return dir == kInput ? m_audioIn : m_audioOut;
    return dir == kInput ? m_eventIn : m_eventOut;
}

// kResultFalse tells the host that there is no separate controller class; it gets the controller
// from this same object through queryInterface().
tresult PLUGIN_API ProbePlugin::getControllerClassId(TUID) { return kResultFalse; }

tresult PLUGIN_API ProbePlugin::setIoMode(IoMode) { return kNotImplemented; }

int32 PLUGIN_API ProbePlugin::getBusCount(MediaType type, BusDirection dir) {
    return static_cast<int32>(buses(type, dir).size());
}

tresult PLUGIN_API ProbePlugin::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    auto& list = buses(type, dir);
    if (index < 0 || index >= static_cast<int32>(list.size()))
        return kInvalidArgument;
    const Bus& b = list[static_cast<size_t>(index)];
    bus = BusInfo();
    bus.mediaType = type;
    bus.direction = dir;
    bus.channelCount = b.channels;
    std::memset(bus.name, 0, sizeof(bus.name));
    // Stops at 127 characters, so the last element of the cleared name stays zero and ends the
    // string.
    for (size_t i = 0; b.name[i] && i < 127; ++i)
        bus.name[i] = static_cast<TChar>(b.name[i]);
    bus.busType = b.type;
    // Asks the host to switch on main buses by default; the bus's own active flag changes only in
    // activateBus().
    bus.flags = b.type == kMain ? BusInfo::kDefaultActive : 0;
    return kResultOk;
}

tresult PLUGIN_API ProbePlugin::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult PLUGIN_API ProbePlugin::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    auto& list = buses(type, dir);
    if (index < 0 || index >= static_cast<int32>(list.size()))
        return kInvalidArgument;
    list[static_cast<size_t>(index)].active = state != 0;
    char text[64];
    // Switching on the sidechain is logged as "activateBus(audio,in,1,1)".
    std::snprintf(text, sizeof(text), "activateBus(%s,%s,%d,%d)", type == kAudio ? "audio" : "event",
                  dir == kInput ? "in" : "out", index, state ? 1 : 0);
    noteLifecycle(text);
    return kResultOk;
}

tresult PLUGIN_API ProbePlugin::setActive(TBool state) {
    noteLifecycle(state ? "setActive(1)" : "setActive(0)");
    m_active = state != 0;
    return kResultOk;
}

tresult PLUGIN_API ProbePlugin::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts) {
    // The counts are checked first because the next test reads two elements from both arrays. The
    // layout is fixed at stereo plus mono in each direction, so nothing is stored; a refused host
    // can read it from getBusArrangement().
    if (numIns != 2 || numOuts != 2)
        return kResultFalse;
    if (inputs[0] != SpeakerArr::kStereo || inputs[1] != SpeakerArr::kMono || outputs[0] != SpeakerArr::kStereo ||
        outputs[1] != SpeakerArr::kMono)
        return kResultFalse;
    return kResultTrue;
}

tresult PLUGIN_API ProbePlugin::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    auto& list = buses(kAudio, dir);
    if (index < 0 || index >= static_cast<int32>(list.size()))
        return kInvalidArgument;
    arr = list[static_cast<size_t>(index)].channels == 2 ? SpeakerArr::kStereo : SpeakerArr::kMono;
    return kResultOk;
}

tresult PLUGIN_API ProbePlugin::canProcessSampleSize(int32 symbolicSampleSize) {
    // process() uses channelBuffers32 alone, so 64-bit samples have to be refused here.
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API ProbePlugin::getLatencySamples() { return 0; }

uint32 PLUGIN_API ProbePlugin::getTailSamples() { return kNoTail; }

tresult PLUGIN_API ProbePlugin::setupProcessing(ProcessSetup& setup) {
    char text[96];
    // A mode other than kRealtime is logged as offline. Realtime, 32-bit, 512 samples at 48000 Hz
    // gives "setupProcessing(realtime,32,512,48000)".
    std::snprintf(text, sizeof(text), "setupProcessing(%s,%d,%d,%g)",
                  setup.processMode == kRealtime ? "realtime" : "offline",
                  setup.symbolicSampleSize == kSample32 ? 32 : 64, setup.maxSamplesPerBlock, setup.sampleRate);
    noteLifecycle(text);
    m_setup = setup;
    return kResultOk;
}

tresult PLUGIN_API ProbePlugin::setProcessing(TBool state) {
    noteLifecycle(state ? "setProcessing(1)" : "setProcessing(0)");
    m_processing = state != 0;
    // Cleared on start and stop alike, so the log gets one "process" entry for the first block
    // after each call here and not one per block.
    m_processedSinceStart = false;
    return kResultOk;
}

tresult PLUGIN_API ProbePlugin::process(ProcessData& data) {
    if (!m_processedSinceStart) {
        noteLifecycle("process");
        m_processedSinceStart = true;
    }
    // Zero-based number of this call, taken before the count goes up. Events and points below
    // carry it, so a test can match them to their block line.
    const int32 block = static_cast<int32>(m_blockCount);
    if (m_blockCount < m_blocks.size()) {
        BlockRecord& b = m_blocks[m_blockCount];
        b.numSamples = data.numSamples;
        b.processMode = data.processMode;
        b.sampleSize = data.symbolicSampleSize;
        b.numInputs = data.numInputs;
        b.numOutputs = data.numOutputs;
        b.inputChannels = 0;
        b.outputChannels = 0;
        for (int32 i = 0; i < data.numInputs; ++i)
            b.inputChannels += data.inputs[i].numChannels;
        for (int32 i = 0; i < data.numOutputs; ++i)
            b.outputChannels += data.outputs[i].numChannels;
        b.hasContext = data.processContext != nullptr;
        if (data.processContext)
            b.context = *data.processContext;
    }
    ++m_blockCount;

    if (IEventList* events = data.inputEvents) {
        const int32 n = events->getEventCount();
        for (int32 i = 0; i < n; ++i) {
            Event e{};
            if (events->getEvent(i, e) != kResultOk)
                continue;
            if (m_eventCount < m_events.size()) {
                EventRecord& r = m_events[m_eventCount];
                r.block = block;
                r.event = e;
                // The event's byte pointer refers to memory owned by the host, so the bytes
                // themselves are copied. A 40-byte message keeps its first 32 bytes here, while
                // e.data.size still says 40.
                std::memset(r.bytes, 0, sizeof(r.bytes));
                if (e.type == Event::kDataEvent && e.data.bytes)
                    std::memcpy(r.bytes, e.data.bytes, std::min<size_t>(e.data.size, sizeof(r.bytes)));
            }
            // Goes up even when the storage is full: 8200 events leave 8192 stored and an overflow
            // of 8.
            ++m_eventCount;
        }
    }
    if (IParameterChanges* changes = data.inputParameterChanges) {
        const int32 n = changes->getParameterCount();
        for (int32 q = 0; q < n; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            if (!queue)
                continue;
            const int32 points = queue->getPointCount();
            for (int32 p = 0; p < points; ++p) {
                int32 offset = 0;
                ParamValue value = 0;
                if (queue->getPoint(p, offset, value) != kResultOk)
                    continue;
                // p is the point's position within its own queue. Points are only recorded, not
                // applied to the parameters, so Gain changes the output only once it is set on the
                // controller side.
                if (m_pointCount < m_points.size())
                    m_points[m_pointCount] = {block, queue->getParameterId(), p, offset, value};
                ++m_pointCount;
            }
        }
    }

    // Gain is read at block rate from the controller's parameter, as the suite's plug-ins do.
    const double gainDb = getParameterObject(kGainId)->toPlain(getParameterObject(kGainId)->getNormalized());
    // 0 dB gives a factor of 1 and -20 dB gives 0.1; the lowest setting, -60 dB, gives 0.001 and
    // not silence.
    const float gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    const int32 n = data.numSamples;
    // Gives nullptr for a bus or channel that the host did not pass. The loop below then treats a
    // missing input as silence and skips a missing output. The bus test must come first, since the
    // channel test reads buses[bus].
    const auto channel = [](AudioBusBuffers* buses, int32 count, int32 bus, int32 ch) -> float* {
        if (bus >= count || ch >= buses[bus].numChannels)
            return nullptr;
        return buses[bus].channelBuffers32[ch];
    };
    const float* in0 = channel(data.inputs, data.numInputs, 0, 0);
    const float* in1 = channel(data.inputs, data.numInputs, 0, 1);
    const float* side = channel(data.inputs, data.numInputs, 1, 0);
    float* out0 = channel(data.outputs, data.numOutputs, 0, 0);
    float* out1 = channel(data.outputs, data.numOutputs, 0, 1);
    float* aux = channel(data.outputs, data.numOutputs, 1, 0);
    for (int32 i = 0; i < n; ++i) {
        if (out0)
            out0[i] = (in0 ? in0[i] : 0.f) * gain;
        if (out1)
            out1[i] = (in1 ? in1[i] : 0.f) + (side ? side[i] : 0.f);
        // If the block starts at project sample 4800, the buffer holds 4800, 4801, 4802 and so on.
        if (aux)
            aux[i] = data.processContext ? static_cast<float>(data.processContext->projectTimeSamples + i) : -1.f;
    }
    return kResultOk;
}

tresult PLUGIN_API ProbePlugin::setComponentState(IBStream*) { return kNotImplemented; }

tresult PLUGIN_API ProbePlugin::setParamNormalized(ParamID tag, ParamValue value) {
    const tresult r = EditController::setParamNormalized(tag, value);
    // The Gain edit follows only if Touch took the value. performEdit() informs the component
    // handler and does not set Gain in this object. The value is normalized, so 0.5 on Touch asks
    // for 0.5 on Gain, which is -24 dB. Other parameters send no edit, so the Gain edit cannot
    // trigger another one.
    if (tag == kTouchId && r == kResultOk) {
        beginEdit(kGainId);
        performEdit(kGainId, value);
        endEdit(kGainId);
    }
    return r;
}

tresult PLUGIN_API ProbePlugin::setComponentHandler(IComponentHandler* handler) {
    noteLifecycle(handler ? "setComponentHandler" : "setComponentHandler(null)");
    return EditController::setComponentHandler(handler);
}

tresult PLUGIN_API ProbePlugin::getMidiControllerAssignment(int32 busIndex, int16, CtrlNumber number, ParamID& id) {
    // The channel is ignored, so all 16 channels of the one event bus share a mapping. id is
    // written only when kResultTrue is returned.
    if (busIndex != 0)
        return kResultFalse;
    if (number == kCtrlModWheel) {
        id = kModWheelId;
        return kResultTrue;
    }
    if (number == kPitchBend) {
        id = kBendId;
        return kResultTrue;
    }
    return kResultFalse;
}

// State: "TLPROBE 1", one "param ID VALUE" line per parameter, then the record:
//   block INDEX SAMPLES MODE SAMPLESIZE NUMINPUTS NUMOUTPUTS INCHANNELS OUTCHANNELS HASCONTEXT
//         STATE RATE PROJECTSAMPLES PROJECTMUSIC BAR TEMPO NUM DEN
//   event BLOCK TYPE BUS OFFSET CHANNEL PITCH VELOCITY SIZE HEXBYTES
//   point BLOCK ID INDEX OFFSET VALUE
//   overflow BLOCKS EVENTS POINTS
tresult PLUGIN_API ProbePlugin::getState(IBStream* state) {
    if (!state)
        return kInvalidArgument;
    std::ostringstream out;
    // 17 significant digits bring a double back exactly when the text is read again.
    out.precision(17);
    out << "TLPROBE 1\n";
    for (ParamID id : {kGainId, kModeId, kTouchId, kModWheelId, kBendId})
        out << "param " << id << ' ' << getParamNormalized(id) << '\n';
    for (size_t i = 0; i < std::min(m_blockCount, m_blocks.size()); ++i) {
        const BlockRecord& b = m_blocks[i];
        const ProcessContext& c = b.context;
        out << "block " << i << ' ' << b.numSamples << ' ' << b.processMode << ' ' << b.sampleSize << ' ' << b.numInputs
            << ' ' << b.numOutputs << ' ' << b.inputChannels << ' ' << b.outputChannels << ' ' << (b.hasContext ? 1 : 0)
            << ' ' << (b.hasContext ? c.state : 0) << ' ' << c.sampleRate << ' ' << c.projectTimeSamples << ' '
            << c.projectTimeMusic << ' ' << c.barPositionMusic << ' ' << c.tempo << ' ' << c.timeSigNumerator << ' '
            << c.timeSigDenominator << '\n';
    }
    for (size_t i = 0; i < std::min(m_eventCount, m_events.size()); ++i) {
        const EventRecord& r = m_events[i];
        const Event& e = r.event;
        // Event types not handled below keep these zeros. For poly pressure, the velocity column
        // holds the pressure.
        int channel = 0, pitch = 0;
        double velocity = 0;
        uint32 size = 0;
        if (e.type == Event::kNoteOnEvent) {
            channel = e.noteOn.channel;
            pitch = e.noteOn.pitch;
            velocity = e.noteOn.velocity;
        } else if (e.type == Event::kNoteOffEvent) {
            channel = e.noteOff.channel;
            pitch = e.noteOff.pitch;
            velocity = e.noteOff.velocity;
        } else if (e.type == Event::kPolyPressureEvent) {
            channel = e.polyPressure.channel;
            pitch = e.polyPressure.pitch;
            velocity = e.polyPressure.pressure;
        } else if (e.type == Event::kDataEvent) {
            size = e.data.size;
        }
        out << "event " << r.block << ' ' << e.type << ' ' << e.busIndex << ' ' << e.sampleOffset << ' ' << channel
            << ' ' << pitch << ' ' << velocity << ' ' << size << ' ';
        // A placeholder keeps the last field from being empty, so event lines split into the same
        // number of fields.
        if (size == 0)
            out << '-';
        // Prints at most the 32 stored bytes, although the size field before them shows the full
        // length.
        for (uint32 k = 0; k < std::min<uint32>(size, sizeof(r.bytes)); ++k) {
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02X", r.bytes[k]);
            out << hex;
        }
        out << '\n';
    }
    for (size_t i = 0; i < std::min(m_pointCount, m_points.size()); ++i) {
        const PointRecord& p = m_points[i];
        out << "point " << p.block << ' ' << p.id << ' ' << p.index << ' ' << p.offset << ' ' << p.value << '\n';
    }
    // The counts are unsigned, so each is compared before the subtraction, which would otherwise
    // wrap to a huge number.
    out << "overflow " << (m_blockCount > m_blocks.size() ? m_blockCount - m_blocks.size() : 0) << ' '
        << (m_eventCount > m_events.size() ? m_eventCount - m_events.size() : 0) << ' '
        << (m_pointCount > m_points.size() ? m_pointCount - m_points.size() : 0) << '\n';
    const std::string text = out.str();
    int32 written = 0;
    // A short write counts as a failure too, even if the stream reports success.
    return state->write(const_cast<char*>(text.data()), static_cast<int32>(text.size()), &written) == kResultOk &&
                   written == static_cast<int32>(text.size())
               ? kResultOk
               : kResultFalse;
}

tresult PLUGIN_API ProbePlugin::setState(IBStream* state) {
    if (!state)
        return kInvalidArgument;
    std::string text;
    char buffer[4096];
    for (;;) {
        int32 got = 0;
        // A stream may return less than a full buffer, so reading goes on until it fails or
        // returns nothing.
        if (state->read(buffer, sizeof(buffer), &got) != kResultOk || got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    std::istringstream in(text);
    std::string line;
    // An empty stream or another first line is refused before any parameter is changed.
    if (!std::getline(in, line) || line != "TLPROBE 1")
        return kResultFalse;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        ParamID id = 0;
        double value = 0;
        // The tests run left to right: block, event, point and overflow lines stop at the kind,
        // and ids without a parameter are skipped. Calling the base class directly bypasses this
        // class's setParamNormalized(), so restoring Touch does not send an edit of Gain.
        if (fields >> kind && kind == "param" && fields >> id >> value && getParameterObject(id))
            EditController::setParamNormalized(id, value);
    }
    // Has the host read the parameter values again, since they changed without edits from this
    // side.
    if (componentHandler)
        componentHandler->restartComponent(kParamValuesChanged);
    return kResultOk;
}

tresult PLUGIN_API ProbePlugin::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, IComponent::iid, IComponent)
    QUERY_INTERFACE(iid, obj, IAudioProcessor::iid, IAudioProcessor)
    QUERY_INTERFACE(iid, obj, IMidiMapping::iid, IMidiMapping)
    if (FUnknownPrivate::iidEqual(iid, IPluginBase::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        // Both interfaces can be reached through more than one base class, so the cast must name a
        // path. Using the IComponent path each time gives a host the same FUnknown pointer on
        // every query, which it may compare to identify the object.
        addRef();
        *obj = static_cast<IPluginBase*>(static_cast<IComponent*>(this));
        return kResultOk;
    }
    return EditController::queryInterface(iid, obj);
}

} // namespace TLHostProbe
