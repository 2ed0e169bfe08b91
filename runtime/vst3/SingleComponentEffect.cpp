/*
 * Implements the bus, setup and lifetime calls that the component and processor interfaces add to
 * an edit controller. Four bus lists hold the layout: the add methods fill them, and getBusList
 * picks one by media type and direction for the calls that take a bus index. processSetup starts
 * with defaults and is replaced when setupProcessing accepts the host's values. terminate empties
 * the bus lists, so no bus can be queried after it.
 */
#include "runtime/vst3/SingleComponentEffect.h"

namespace Steinberg {
namespace Vst {

SingleComponentEffect::SingleComponentEffect()
: audioInputs(kAudio, kInput), audioOutputs(kAudio, kOutput), eventInputs(kEvent, kInput),
  eventOutputs(kEvent, kOutput) {
    // These values stand until the host calls setupProcessing, so code that reads the setup
    // earlier finds a usable rate and block size.
    processSetup.processMode = kRealtime;
    processSetup.symbolicSampleSize = kSample32;
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.sampleRate = 44100.0;
}

SingleComponentEffect::~SingleComponentEffect() = default;

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context) {
    return EditControllerEx1::initialize(context);
}

tresult PLUGIN_API SingleComponentEffect::terminate() {
    // Parameter objects stay until destruction: other threads may still read them, so the
    // controller's own terminate (which removes them) is not called; the rest of what it does is.
    removeAllBusses();
    // Passing null lets go of the host's handler, which would otherwise stay referenced because
    // the controller's terminate is skipped.
    setComponentHandler(nullptr);
    return ComponentBase::terminate();
}

// A direction other than kInput counts as output, and a media type other than audio or event gives
// null, which callers must check before use.
BusList* SingleComponentEffect::getBusList(MediaType type, BusDirection dir) {
    if (type == kAudio)
        return dir == kInput ? &audioInputs : &audioOutputs;
    if (type == kEvent)
        return dir == kInput ? &eventInputs : &eventOutputs;
    return nullptr;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
    BusList* list = getBusList(type, dir);
    return list ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) {
    BusList* list = getBusList(type, dir);
    if (!list || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    Bus* bus = list->at(static_cast<size_t>(index));
    // Media type and direction come from the arguments that chose the list; the bus then fills in
    // the same struct.
    info.mediaType = type;
    info.direction = dir;
    return bus->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    BusList* list = getBusList(type, dir);
    if (!list || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    list->at(static_cast<size_t>(index))->setActive(state);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                             SpeakerArrangement* outputs, int32 numOuts) {
    // The checks all come before the first change, so a refused call leaves every bus as it was. A
    // null array is accepted when its count is 0.
    if (numIns < 0 || numOuts < 0)
        return kInvalidArgument;
    if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
        return kInvalidArgument;
    // Fewer arrangements than buses are accepted: with two input buses and numIns 1, the first is
    // changed and the second keeps its arrangement. More than there are buses is refused.
    if (numIns > static_cast<int32>(audioInputs.size()) || numOuts > static_cast<int32>(audioOutputs.size()))
        return kResultFalse;
    for (int32 i = 0; i < numIns; ++i) {
        if (auto* bus = FCast<AudioBus>(audioInputs.at(static_cast<size_t>(i)).get()))
            bus->setArrangement(inputs[i]);
    }
    for (int32 i = 0; i < numOuts; ++i) {
        if (auto* bus = FCast<AudioBus>(audioOutputs.at(static_cast<size_t>(i)).get()))
            bus->setArrangement(outputs[i]);
    }
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    BusList* list = getBusList(kAudio, dir);
    if (!list || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    // The list holds Bus pointers, so FCast checks the real type at run time and gives null for a
    // bus that is not an AudioBus.
    auto* bus = FCast<AudioBus>(list->at(static_cast<size_t>(index)).get());
    if (!bus)
        return kResultFalse;
    arr = bus->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup) {
    // A refused sample size returns before the assignment, so the earlier setup stays in force.
    // The check is a virtual call, so a derived class that accepts more sizes there changes this
    // method too.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    processSetup = setup;
    return kResultOk;
}

AudioBus* SingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType,
                                               int32 flags) {
    auto* bus = new AudioBus(name, busType, flags, arr);
    // A new bus starts with one reference, and false makes the IPtr take it over instead of adding
    // another, which would leak the bus. The list is the owner; the returned pointer is good only
    // while the list holds the bus, so not after removeAllBusses.
    audioInputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

AudioBus* SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType,
                                                int32 flags) {
    auto* bus = new AudioBus(name, busType, flags, arr);
    audioOutputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

EventBus* SingleComponentEffect::addEventInput(const TChar* name, int32 channels, BusType busType, int32 flags) {
    auto* bus = new EventBus(name, busType, flags, channels);
    eventInputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

EventBus* SingleComponentEffect::addEventOutput(const TChar* name, int32 channels, BusType busType, int32 flags) {
    auto* bus = new EventBus(name, busType, flags, channels);
    eventOutputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

void SingleComponentEffect::removeAllBusses() {
    audioInputs.clear();
    audioOutputs.clear();
    eventInputs.clear();
    eventOutputs.clear();
}

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, IComponent::iid, IComponent)
    QUERY_INTERFACE(iid, obj, IAudioProcessor::iid, IAudioProcessor)
    if (FUnknownPrivate::iidEqual(iid, IPluginBase::iid)) {
        // IPluginBase is reached through more than one base class, so a direct cast of this would
        // be ambiguous and QUERY_INTERFACE does not fit. The cast goes through IComponent, and the
        // reference is added by hand.
        addRef();
        *obj = static_cast<IPluginBase*>(static_cast<IComponent*>(this));
        return kResultOk;
    }
    // The controller's own interfaces and FUnknown are left to the base class.
    return EditControllerEx1::queryInterface(iid, obj);
}

} // namespace Vst
} // namespace Steinberg
