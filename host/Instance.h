#pragma once
// One plug-in instance driven the way a DAW drives a single-component effect: created from the
// module's factory, answered as IComponent, IAudioProcessor and IEditController, initialized
// with a host context, given a recording component handler, all buses activated; then
// setupProcessing, setActive, setProcessing and one process call per block through buffers,
// event lists and parameter changes made in advance, so the process call path allocates
// nothing. Tear-down: setProcessing(false), setActive(false), the component handler removed,
// terminate, release. All calls belong to one thread (the test's), except that the plug-in may
// call the component handler from its own threads.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/BusBuffers.h"
#include "host/ClassRecord.h"
#include "host/ComponentHandler.h"
#include "host/EventList.h"
#include "host/InstanceRecords.h"
#include "host/ParameterChanges.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace TLHost {

class HostContext;
class Module;

class Instance {
public:
    // Creates and initializes the class at a factory index, or named by name, index or class id
    // (Module::findClass). The class must be an "Audio Module Class". Throws Error.
    Instance(std::shared_ptr<Module> module, int32_t classIndex);
    Instance(std::shared_ptr<Module> module, const std::string& classNameIndexOrCid);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Module& module() const { return *m_module; }
    const ClassRecord& classInfo() const { return m_class; }
    Steinberg::Vst::IComponent* component() const { return m_component; }
    Steinberg::Vst::IAudioProcessor* processor() const { return m_processor; }
    Steinberg::Vst::IEditController* controller() const { return m_controller; }
    ComponentHandler& componentHandler() const { return *m_handler; }

    // --- buses (asked of the plug-in on every call) ---
    int32_t busCount(Steinberg::Vst::MediaType media, Steinberg::Vst::BusDirection direction) const;
    std::vector<BusRecord> buses(Steinberg::Vst::MediaType media, Steinberg::Vst::BusDirection direction) const;
    // Audio inputs, audio outputs, event inputs, event outputs, in that order.
    std::vector<BusRecord> allBuses() const;
    // Only while inactive; the buffers follow at the next setActive(true).
    Steinberg::tresult activateBus(Steinberg::Vst::MediaType media, Steinberg::Vst::BusDirection direction,
                                   int32_t index, bool state);
    Steinberg::tresult setBusArrangements(std::vector<Steinberg::Vst::SpeakerArrangement> inputs,
                                          std::vector<Steinberg::Vst::SpeakerArrangement> outputs);

    // --- processing lifecycle ---
    // Only while inactive. Throws Error when the plug-in cannot process 32-bit samples or refuses.
    void setupProcessing(const ProcessConfig& config);
    // setActive(true) also (re)makes the audio buffers for the active buses and the last setup's
    // maximum block size. Throws Error when the plug-in refuses.
    void setActive(bool state);
    // The plug-in's answer is returned (kNotImplemented is common and harmless).
    Steinberg::tresult setProcessing(bool state);
    // From any state: stop, setupProcessing(config), setActive(true), setProcessing(true).
    void prepare(const ProcessConfig& config = {});
    // setProcessing(false) and setActive(false) as far as needed.
    void stop();
    bool isActive() const { return m_active; }
    bool isProcessing() const { return m_processing; }
    bool isSetUp() const { return m_setUp; }
    const ProcessConfig& config() const { return m_config; }

    // --- one block ---
    // What the next process call hands over; process() empties both input lists afterwards.
    EventList& inputEvents() { return *m_inputEvents; }
    ParameterChanges& inputParameterChanges() { return *m_inputChanges; }
    // What the plug-in wrote during the last process call (emptied before each call).
    EventList& outputEvents() { return *m_outputEvents; }
    ParameterChanges& outputParameterChanges() { return *m_outputChanges; }
    // Passed as ProcessData::processContext unless disabled (then nullptr). setActive(true)
    // sets it to a stopped transport at sample 0 (120 BPM, 4/4, valid flags set); process()
    // never advances it: the caller (or the Renderer's Transport) fills it per block.
    Steinberg::Vst::ProcessContext& processContext() { return m_context; }
    void setProcessContextEnabled(bool enabled) { m_contextEnabled = enabled; }

    // Channel buffers of the active audio buses, flattened bus after bus; valid while active.
    int32_t inputChannelCount() const { return m_inputs.totalChannels(); }
    int32_t outputChannelCount() const { return m_outputs.totalChannels(); }
    float* inputChannel(int32_t flatIndex) { return m_inputs.channel(flatIndex); }
    float* outputChannel(int32_t flatIndex) { return m_outputs.channel(flatIndex); }
    float* inputChannel(int32_t bus, int32_t channel) { return m_inputs.channel(bus, channel); }
    float* outputChannel(int32_t bus, int32_t channel) { return m_outputs.channel(bus, channel); }
    // "BUSNAME N" (N from 1) for each flattened channel, as made at the last setActive(true).
    const std::vector<std::string>& inputChannelNames() const { return m_inputNames; }
    const std::vector<std::string>& outputChannelNames() const { return m_outputNames; }
    void fillInputs(float value) { m_inputs.fill(value); }
    void fillOutputs(float value) { m_outputs.fill(value); }

    // One process call of numSamples (0..maxBlockSize) frames, 32-bit, with the staged events,
    // parameter changes and context. Allocates nothing. Throws Error when not active or when
    // numSamples is out of range; otherwise returns the plug-in's answer.
    Steinberg::tresult process(int32_t numSamples);
    // What a careless host leaves out of a block: every channel pointer of every audio bus null,
    // or no bus arrays at all (no buses counted, null arrays).
    enum class MissingBuffers { ChannelPointers, BusArrays };
    // One process call like process(), with those buffers missing.
    Steinberg::tresult process(int32_t numSamples, MissingBuffers missing);

    // --- parameters (asked of the edit controller on every call) ---
    int32_t parameterCount() const;
    // Throws Error when the plug-in gives no information for the index.
    ParameterRecord parameterInfo(int32_t index) const;
    std::vector<ParameterRecord> parameters() const;
    // The first parameter with exactly this title.
    std::optional<ParameterRecord> findParameter(const std::string& title) const;
    std::optional<ParameterRecord> findParameter(Steinberg::Vst::ParamID id) const;
    double getParamNormalized(Steinberg::Vst::ParamID id) const;
    Steinberg::tresult setParamNormalized(Steinberg::Vst::ParamID id, double normalized);
    // getParamStringByValue / getParamValueByString with UTF-8 text; the plug-in's answer.
    Steinberg::tresult paramStringByValue(Steinberg::Vst::ParamID id, double normalized, std::string& text) const;
    Steinberg::tresult paramValueByString(Steinberg::Vst::ParamID id, const std::string& text,
                                          double& normalized) const;
    double normalizedToPlain(Steinberg::Vst::ParamID id, double normalized) const;
    double plainToNormalized(Steinberg::Vst::ParamID id, double plain) const;
    // IMidiMapping of the edit controller: the parameter a MIDI controller (0..127, 128 channel
    // aftertouch, 129 pitch bend) is mapped to. False when unmapped or without IMidiMapping.
    bool midiControllerAssignment(int32_t busIndex, int16_t channel, int16_t controller,
                                  Steinberg::Vst::ParamID& id) const;

    // --- state (IComponent getState/setState through an SDK MemoryStream) ---
    StateResult getState();
    Steinberg::tresult setState(const std::vector<uint8_t>& data);

private:
    void create(const ClassRecord& cls);
    void teardown();
    void makeBuffers();

    std::shared_ptr<Module> m_module;
    ClassRecord m_class;
    std::unique_ptr<HostContext> m_hostContext; // not reference counted; deleted after terminate
    Steinberg::IPtr<ComponentHandler> m_handler;
    Steinberg::IPtr<Steinberg::Vst::IComponent> m_component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> m_processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> m_controller;
    Steinberg::IPtr<Steinberg::Vst::IMidiMapping> m_midiMapping; // nullptr when not offered
    bool m_initialized = false;
    bool m_handlerSet = false;
    bool m_setUp = false;
    bool m_active = false;
    bool m_processing = false;
    ProcessConfig m_config;
    std::vector<bool> m_busActive[2][2]; // [MediaType][BusDirection], per bus

    Steinberg::IPtr<EventList> m_inputEvents;
    Steinberg::IPtr<EventList> m_outputEvents;
    Steinberg::IPtr<ParameterChanges> m_inputChanges;
    Steinberg::IPtr<ParameterChanges> m_outputChanges;
    Steinberg::Vst::ProcessContext m_context{};
    bool m_contextEnabled = true;
    BusBuffers m_inputs;
    BusBuffers m_outputs;
    std::vector<std::string> m_inputNames;
    std::vector<std::string> m_outputNames;
    Steinberg::Vst::ProcessData m_data;
    bool m_withoutBusArrays = false; // for one process(numSamples, MissingBuffers::BusArrays) call
};

} // namespace TLHost
