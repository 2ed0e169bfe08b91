/*
 * Takes one audio-effect class through its whole life. create() makes the component, queries its
 * interfaces, initializes it and activates its buses; prepare() runs setupProcessing(),
 * setActive() and setProcessing() in that order; process() hands over one block; teardown() undoes
 * everything in reverse. m_setUp, m_active and m_processing record how far the object has come,
 * and the lifecycle calls check them and throw Error when used out of order. Events and parameter
 * changes waiting in the input lists go into the next block, and the plug-in's answers stay in the
 * output lists until the block after it.
 */
#include "host/Instance.h"

#include <cmath>

#include "host/Error.h"
#include "host/HostContext.h"
#include "host/Module.h"
#include "host/StringConvert.h"
#include "host/Transport.h"
#include "public.sdk/source/common/memorystream.h"

namespace TLHost {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// queryInterface already adds a reference for the caller, so the pointer is adopted with owned();
// a plain IPtr would add a second one that nobody releases. Gives null when object is null or does
// not offer T.
template <class T>
IPtr<T> queryOwned(FUnknown* object) {
    void* obj = nullptr;
    if (!object || object->queryInterface(T::iid, &obj) != kResultOk || !obj)
        return nullptr;
    return owned(static_cast<T*>(obj));
}

const char* mediaName(MediaType media) { return media == kAudio ? "audio" : "event"; }

const char* directionName(BusDirection direction) { return direction == kInput ? "input" : "output"; }

} // namespace

Instance::Instance(std::shared_ptr<Module> module, int32_t classIndex) : m_module(std::move(module)) {
    create(m_module->classAt(classIndex));
}

Instance::Instance(std::shared_ptr<Module> module, const std::string& classNameIndexOrCid)
: m_module(std::move(module)) {
    create(m_module->findClass(classNameIndexOrCid));
}

Instance::~Instance() { teardown(); }

void Instance::create(const ClassRecord& cls) {
    m_class = cls;
    // Names the class in the messages below, for example: class 0 "Gain".
    const std::string what = "class " + std::to_string(cls.index) + " \"" + cls.name + "\"";
    if (cls.category != kVstAudioEffectClass)
        throw Error(what + " is a \"" + cls.category + "\", not an \"" kVstAudioEffectClass "\"");

    // When a constructor throws, the destructor does not run, so the catch block has to undo the
    // steps already taken. The flags set along the way tell teardown() which ones those are.
    try {
        void* obj = nullptr;
        const tresult created =
            m_module->factory()->createInstance(reinterpret_cast<const char*>(cls.cid.data()), IComponent::iid, &obj);
        if (created != kResultOk || !obj)
            throw Error("cannot create " + what + ": createInstance answered " + resultName(created));
        m_component = owned(static_cast<IComponent*>(obj));
        m_processor = queryOwned<IAudioProcessor>(m_component);
        if (!m_processor)
            throw Error(what + " does not answer IAudioProcessor");
        // The component object itself has to offer the controller interface, so both halves share
        // one object and one initialize().
        m_controller = queryOwned<IEditController>(m_component);
        if (!m_controller)
            throw Error(what + " does not answer IEditController (separate controllers are not supported)");
        // Optional: it may stay null, and midiControllerAssignment() then answers false.
        m_midiMapping = queryOwned<IMidiMapping>(m_controller);

        // Must exist from before initialize() until after terminate(), because the component may
        // call its host at any time in between.
        m_hostContext = std::make_unique<HostContext>();
        const tresult init = m_component->initialize(static_cast<IHostApplication*>(m_hostContext.get()));
        if (init != kResultOk)
            throw Error("cannot initialize " + what + ": initialize answered " + resultName(init));
        // Set only after success, so teardown() does not terminate a component that was never
        // initialized.
        m_initialized = true;

        m_handler = owned(new ComponentHandler);
        m_controller->setComponentHandler(m_handler);
        m_handlerSet = true;

        for (MediaType media : {kAudio, kEvent}) {
            for (BusDirection direction : {kInput, kOutput}) {
                const int32 n = m_component->getBusCount(media, direction);
                // The table is sized before the loop because activateBus() records a state only
                // for an index inside it. A bus that refuses activation stays false, and a
                // negative count gives an empty table.
                m_busActive[media][direction].assign(static_cast<size_t>(n > 0 ? n : 0), false);
                for (int32 i = 0; i < n; ++i)
                    activateBus(media, direction, i, true);
            }
        }

        // A class without parameters still gets lists made for one queue.
        const int32_t queues = parameterCount() > 0 ? parameterCount() : 1;
        m_inputEvents = owned(new EventList);
        m_outputEvents = owned(new EventList);
        m_inputChanges = owned(new ParameterChanges(queues));
        m_outputChanges = owned(new ParameterChanges(queues));
    } catch (...) {
        teardown();
        throw;
    }
}

// Walks back through the lifecycle, skipping steps that were never reached, so it serves a
// half-created object as well as a complete one. Each flag is cleared after its step, so a
// repeated call does nothing more.
void Instance::teardown() {
    if (m_processing && m_processor)
        m_processor->setProcessing(false);
    m_processing = false;
    if (m_active && m_component)
        m_component->setActive(false);
    m_active = false;
    if (m_handlerSet && m_controller)
        m_controller->setComponentHandler(nullptr);
    m_handlerSet = false;
    if (m_initialized && m_component)
        m_component->terminate();
    m_initialized = false;
    // The plug-in's interfaces are released before the handler and the host context, which the
    // plug-in may still refer to until then.
    m_midiMapping = nullptr;
    m_controller = nullptr;
    m_processor = nullptr;
    m_component = nullptr;
    m_handler = nullptr;
    m_hostContext.reset();
}

// --- buses ---

int32_t Instance::busCount(MediaType media, BusDirection direction) const {
    return m_component->getBusCount(media, direction);
}

std::vector<BusRecord> Instance::buses(MediaType media, BusDirection direction) const {
    std::vector<BusRecord> list;
    const int32 n = m_component->getBusCount(media, direction);
    for (int32 i = 0; i < n; ++i) {
        BusInfo info{};
        // A bus that is counted but cannot be described ends the whole listing with an Error, so
        // callers never see a list with gaps.
        if (m_component->getBusInfo(media, direction, i, info) != kResultOk)
            throw Error("class \"" + m_class.name + "\" gives no information for " + mediaName(media) + " " +
                        directionName(direction) + " bus " + std::to_string(i));
        BusRecord r;
        r.media = media;
        r.direction = direction;
        r.index = i;
        r.name = toUtf8(info.name);
        r.channelCount = info.channelCount;
        r.busType = info.busType;
        r.flags = info.flags;
        const auto& active = m_busActive[media][direction];
        // The plug-in may report more buses now than when create() sized the table; those extra
        // ones count as inactive.
        r.active = static_cast<size_t>(i) < active.size() && active[static_cast<size_t>(i)];
        list.push_back(std::move(r));
    }
    return list;
}

// The order is audio inputs, audio outputs, event inputs, event outputs.
std::vector<BusRecord> Instance::allBuses() const {
    std::vector<BusRecord> list;
    for (MediaType media : {kAudio, kEvent}) {
        for (BusDirection direction : {kInput, kOutput}) {
            std::vector<BusRecord> some = buses(media, direction);
            list.insert(list.end(), some.begin(), some.end());
        }
    }
    return list;
}

tresult Instance::activateBus(MediaType media, BusDirection direction, int32_t index, bool state) {
    // Bus states must not change while active, since makeBuffers() laid out the channels from them
    // on activation.
    if (m_active)
        throw Error("activateBus called while \"" + m_class.name + "\" is active");
    const tresult r = m_component->activateBus(media, direction, index, state);
    auto& active = m_busActive[media][direction];
    // Remembers the state only when the plug-in accepted it, so buses() and makeBuffers() follow
    // what is really in force.
    if (r == kResultOk && index >= 0 && static_cast<size_t>(index) < active.size())
        active[static_cast<size_t>(index)] = state;
    return r;
}

tresult Instance::setBusArrangements(std::vector<SpeakerArrangement> inputs, std::vector<SpeakerArrangement> outputs) {
    if (m_active)
        throw Error("setBusArrangements called while \"" + m_class.name + "\" is active");
    // An empty direction is passed as null with a count of 0. The vectors are taken by value
    // because the interface wants non-const pointers.
    return m_processor->setBusArrangements(inputs.empty() ? nullptr : inputs.data(), static_cast<int32>(inputs.size()),
                                           outputs.empty() ? nullptr : outputs.data(),
                                           static_cast<int32>(outputs.size()));
}

// --- processing lifecycle ---

void Instance::setupProcessing(const ProcessConfig& config) {
    if (m_active)
        throw Error("setupProcessing called while \"" + m_class.name + "\" is active");
    // Written as a negated comparison so that a NaN sample rate is refused as well.
    if (!(config.sampleRate > 0) || config.maxBlockSize <= 0)
        throw Error("setupProcessing: sample rate and maximum block size must be positive");
    if (m_processor->canProcessSampleSize(kSample32) != kResultTrue)
        throw Error("class \"" + m_class.name + "\" cannot process 32-bit samples");
    ProcessSetup setup{};
    setup.processMode = config.realtime ? kRealtime : kOffline;
    setup.symbolicSampleSize = kSample32;
    setup.maxSamplesPerBlock = config.maxBlockSize;
    setup.sampleRate = config.sampleRate;
    const tresult r = m_processor->setupProcessing(setup);
    if (r != kResultOk)
        throw Error("class \"" + m_class.name + "\" refused setupProcessing: " + resultName(r));
    // Stored only once the plug-in has accepted it; after a refusal the earlier configuration
    // stays in m_config, which sizes the buffers and limits process().
    m_config = config;
    m_setUp = true;
}

void Instance::setActive(bool state) {
    if (state == m_active)
        return;
    if (state) {
        if (!m_setUp)
            throw Error("setActive(true) before setupProcessing on \"" + m_class.name + "\"");
        // Made before the plug-in is activated, from the current bus states and block size, so
        // process() only has to hand them over.
        makeBuffers();
    } else if (m_processing) {
        // Processing has to end before the component is deactivated.
        setProcessing(false);
    }
    const tresult r = m_component->setActive(state);
    // Only a refused activation throws, and m_active is then still false. For deactivation the
    // answer is ignored and the instance counts as inactive.
    if (r != kResultOk && state)
        throw Error("class \"" + m_class.name + "\" refused setActive(true): " + resultName(r));
    m_active = state;
}

tresult Instance::setProcessing(bool state) {
    if (state && !m_active)
        throw Error("setProcessing(true) on inactive \"" + m_class.name + "\"");
    const tresult r = m_processor->setProcessing(state);
    // Follows the request and not the answer, because the SDK's AudioEffect base class answers
    // kNotImplemented here by default. Callers who care can look at the returned result.
    m_processing = state;
    return r;
}

void Instance::prepare(const ProcessConfig& config) {
    // Needed first because setupProcessing() throws on an active instance; this is what lets
    // prepare() be called again with another configuration.
    stop();
    setupProcessing(config);
    setActive(true);
    setProcessing(true);
}

void Instance::stop() {
    if (m_processing)
        setProcessing(false);
    if (m_active)
        setActive(false);
}

void Instance::makeBuffers() {
    std::vector<int32_t> counts[2];
    std::vector<std::string>* names[2] = {&m_inputNames, &m_outputNames};
    for (BusDirection direction : {kInput, kOutput}) {
        names[direction]->clear();
        for (const BusRecord& b : buses(kAudio, direction)) {
            // An inactive bus contributes no channels but keeps its place, so bus indexes still
            // match the plug-in's. A stereo bus "In" followed by an inactive one gives counts {2,
            // 0} and the names "In 1" and "In 2".
            const int32_t n = b.active ? b.channelCount : 0;
            counts[direction].push_back(n);
            for (int32_t c = 0; c < n; ++c)
                names[direction]->push_back(b.name + " " + std::to_string(c + 1));
        }
    }
    m_inputs.allocate(counts[kInput], m_config.maxBlockSize);
    m_outputs.allocate(counts[kOutput], m_config.maxBlockSize);
    // Each activation begins with a stopped transport at the configured sample rate.
    Transport stopped;
    stopped.playing = false;
    stopped.fill(m_context, m_config.sampleRate);
}

// --- one block ---

tresult Instance::process(int32_t numSamples) {
    if (!m_active)
        throw Error("process called on inactive \"" + m_class.name + "\"");
    // Zero samples is allowed; VST 3 uses such a block to deliver parameter changes without audio.
    // These checks throw before any list is cleared, so queued input survives a rejected call.
    if (numSamples < 0 || numSamples > m_config.maxBlockSize)
        throw Error("process: " + std::to_string(numSamples) + " samples is outside 0.." +
                    std::to_string(m_config.maxBlockSize));

    // Outputs are cleared at the start of a block and not at its end, so the caller can read them
    // between calls.
    m_outputEvents->clear();
    m_outputChanges->clear();
    // A flag left from the previous block would declare a channel silent whatever its samples now
    // hold, so both directions start from 0.
    for (int32_t b = 0; b < m_inputs.busCount(); ++b)
        m_inputs.buses()[b].silenceFlags = 0;
    for (int32_t b = 0; b < m_outputs.busCount(); ++b)
        m_outputs.buses()[b].silenceFlags = 0;

    m_data.processMode = m_config.realtime ? kRealtime : kOffline;
    m_data.symbolicSampleSize = kSample32;
    m_data.numSamples = numSamples;
    // Counts and array pointers are dropped together, so the plug-in sees a block with no buses
    // and not a count with a null array behind it.
    m_data.numInputs = m_withoutBusArrays ? 0 : m_inputs.busCount();
    m_data.numOutputs = m_withoutBusArrays ? 0 : m_outputs.busCount();
    m_data.inputs = m_withoutBusArrays ? nullptr : m_inputs.buses();
    m_data.outputs = m_withoutBusArrays ? nullptr : m_outputs.buses();
    m_data.inputParameterChanges = m_inputChanges;
    m_data.outputParameterChanges = m_outputChanges;
    m_data.inputEvents = m_inputEvents;
    m_data.outputEvents = m_outputEvents;
    m_data.processContext = m_contextEnabled ? &m_context : nullptr;

    const tresult r = m_processor->process(m_data);

    // Consumed whatever the plug-in answered, so each queued event or change reaches one block
    // only.
    m_inputEvents->clear();
    m_inputChanges->clear();
    return r;
}

tresult Instance::process(int32_t numSamples, MissingBuffers missing) {
    if (missing == MissingBuffers::BusArrays) {
        m_withoutBusArrays = true;
        // Clears the flag on every way out, including an Error from process(), so the next
        // ordinary block gets its arrays back.
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{m_withoutBusArrays};
        return process(numSamples);
    }
    // Channel pointers: each bus keeps its channel count and hands over a null array.
    std::vector<Sample32**> saved;
    // Pointers are saved for the inputs first and then the outputs, and restore() walks the same
    // order with k. With two input buses and one output bus, saved[2] belongs to output bus 0.
    BusBuffers* directions[] = {&m_inputs, &m_outputs};
    for (BusBuffers* d : directions)
        for (int32_t b = 0; b < d->busCount(); ++b) {
            saved.push_back(d->buses()[b].channelBuffers32);
            d->buses()[b].channelBuffers32 = nullptr;
        }
    auto restore = [&] {
        size_t k = 0;
        for (BusBuffers* d : directions)
            for (int32_t b = 0; b < d->busCount(); ++b)
                d->buses()[b].channelBuffers32 = saved[k++];
    };
    tresult r = kResultFalse;
    // process() throws on an inactive instance or a bad block size, and the pointers must be back
    // in place before that Error leaves.
    try {
        r = process(numSamples);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return r;
}

// --- parameters ---

int32_t Instance::parameterCount() const { return m_controller->getParameterCount(); }

ParameterRecord Instance::parameterInfo(int32_t index) const {
    ParameterInfo info{};
    if (m_controller->getParameterInfo(index, info) != kResultOk)
        throw Error("class \"" + m_class.name + "\" gives no information for parameter index " + std::to_string(index));
    ParameterRecord r;
    r.id = info.id;
    r.title = toUtf8(info.title);
    r.shortTitle = toUtf8(info.shortTitle);
    r.units = toUtf8(info.units);
    r.stepCount = info.stepCount;
    r.defaultNormalized = info.defaultNormalizedValue;
    r.unitId = info.unitId;
    r.flags = info.flags;
    return r;
}

std::vector<ParameterRecord> Instance::parameters() const {
    std::vector<ParameterRecord> list;
    const int32_t n = parameterCount();
    list.reserve(static_cast<size_t>(n > 0 ? n : 0));
    for (int32_t i = 0; i < n; ++i)
        list.push_back(parameterInfo(i));
    return list;
}

// Compares titles exactly, including case, and returns the first match when several parameters
// share a title.
std::optional<ParameterRecord> Instance::findParameter(const std::string& title) const {
    const int32_t n = parameterCount();
    for (int32_t i = 0; i < n; ++i) {
        ParameterRecord r = parameterInfo(i);
        if (r.title == title)
            return r;
    }
    return std::nullopt;
}

// An id is the plug-in's own number and need not equal the parameter's index, hence the scan.
std::optional<ParameterRecord> Instance::findParameter(ParamID id) const {
    const int32_t n = parameterCount();
    for (int32_t i = 0; i < n; ++i) {
        ParameterRecord r = parameterInfo(i);
        if (r.id == id)
            return r;
    }
    return std::nullopt;
}

double Instance::getParamNormalized(ParamID id) const { return m_controller->getParamNormalized(id); }

tresult Instance::setParamNormalized(ParamID id, double normalized) {
    // Reaches the controller only. Nothing is added to m_inputChanges, the list from which
    // process() feeds the processor.
    return m_controller->setParamNormalized(id, normalized);
}

tresult Instance::paramStringByValue(ParamID id, double normalized, std::string& text) const {
    String128 buffer{};
    const tresult r = m_controller->getParamStringByValue(id, normalized, buffer);
    // Guarantees a terminator even if the plug-in filled all 128 characters.
    buffer[127] = 0;
    text = r == kResultOk ? toUtf8(buffer) : std::string();
    return r;
}

tresult Instance::paramValueByString(ParamID id, const std::string& text, double& normalized) const {
    String128 buffer{};
    toString128(text, buffer);
    ParamValue value = 0.0;
    const tresult r = m_controller->getParamValueByString(id, buffer, value);
    // On failure the caller's value is left as it was.
    if (r == kResultOk)
        normalized = value;
    return r;
}

double Instance::normalizedToPlain(ParamID id, double normalized) const {
    return m_controller->normalizedParamToPlain(id, normalized);
}

double Instance::plainToNormalized(ParamID id, double plain) const {
    return m_controller->plainParamToNormalized(id, plain);
}

bool Instance::midiControllerAssignment(int32_t busIndex, int16_t channel, int16_t controller, ParamID& id) const {
    if (!m_midiMapping)
        return false;
    ParamID mapped = 0;
    // Anything but kResultTrue means the controller is not mapped, and id then keeps its old
    // value.
    if (m_midiMapping->getMidiControllerAssignment(busIndex, channel, controller, mapped) != kResultTrue)
        return false;
    id = mapped;
    return true;
}

// --- state ---

StateResult Instance::getState() {
    StateResult state;
    IPtr<MemoryStream> stream = owned(new MemoryStream);
    // The result travels beside the bytes, so the caller can inspect whatever was written even
    // when the plug-in reports a failure.
    state.result = m_component->getState(stream);
    const char* bytes = stream->getData();
    const TSize size = stream->getSize();
    // A component that wrote nothing leaves data empty, and no arithmetic is done on a null
    // pointer.
    if (bytes && size > 0)
        state.data.assign(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + size);
    return state;
}

tresult Instance::setState(const std::vector<uint8_t>& data) {
    // MemoryStream works directly on the memory it is given and wants it non-const, so it gets a
    // private copy and the caller's data cannot change. The copy is declared before the stream so
    // that it is destroyed after this function's reference to the stream.
    std::vector<uint8_t> copy(data);
    IPtr<MemoryStream> stream =
        owned(new MemoryStream(copy.empty() ? nullptr : copy.data(), static_cast<TSize>(copy.size())));
    return m_component->setState(stream);
}

} // namespace TLHost
