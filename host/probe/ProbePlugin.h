#pragma once
// A small single-component effect that the host tests load like a real bundle. It records what
// the host hands it in every process call (block length, mode, buses, events, parameter points,
// process context) into storage made at construction, and getState writes that record out as
// text, so a test can check exactly what a plug-in receives through the host.
//
// Buses: audio in "Input" (stereo) and "Sidechain" (mono), audio out "Output" (stereo) and
// "Aux" (mono), event in "MIDI in" (16 channels).
// Signals: Output 1 = Input 1 * gain, Output 2 = Input 2 + Sidechain 1, Aux 1 = the project
// sample position of each sample (or -1 without a process context).
// Parameters: 0 "Gain" (dB, -60..12, default 0), 1 "Mode" (Alpha, Beta, Gamma), 2 "Touch" (a
// value set on it is answered with beginEdit/performEdit/endEdit of Gain), 3 "Mod Wheel"
// (mapped from CC 1), 4 "Bend" (hidden, mapped from pitch bend).
#include <cstdint>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace TLHostProbe {

enum ParamIds : Steinberg::Vst::ParamID { kGainId = 0, kModeId = 1, kTouchId = 2, kModWheelId = 3, kBendId = 4 };

class ProbePlugin : public Steinberg::Vst::EditController,
                    public Steinberg::Vst::IComponent,
                    public Steinberg::Vst::IAudioProcessor,
                    public Steinberg::Vst::IMidiMapping {
public:
    explicit ProbePlugin(bool instrument);
    ~ProbePlugin() override;

    // IPluginBase (both IComponent's and IEditController's)
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    // IComponent and IEditController share these two.
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag,
                                                     Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;

    // IMidiMapping
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) override;

    OBJ_METHODS(ProbePlugin, EditController)
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(EditController)

private:
    struct Bus {
        const char16_t* name;
        Steinberg::int32 channels;
        Steinberg::Vst::BusType type;
        bool active;
    };
    struct BlockRecord {
        Steinberg::int32 numSamples;
        Steinberg::int32 processMode;
        Steinberg::int32 sampleSize;
        Steinberg::int32 numInputs;
        Steinberg::int32 numOutputs;
        Steinberg::int32 inputChannels;  // over all input buses
        Steinberg::int32 outputChannels; // over all output buses
        bool hasContext;
        Steinberg::Vst::ProcessContext context;
    };
    struct EventRecord {
        Steinberg::int32 block;
        Steinberg::Vst::Event event; // DataEvent bytes point nowhere; see bytes
        uint8_t bytes[32];           // the first SysEx bytes
    };
    struct PointRecord {
        Steinberg::int32 block;
        Steinberg::Vst::ParamID id;
        Steinberg::int32 index;
        Steinberg::int32 offset;
        double value;
    };

    std::vector<Bus>& buses(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir);

    bool m_instrument;
    std::vector<Bus> m_audioIn, m_audioOut, m_eventIn, m_eventOut;
    bool m_active = false;
    bool m_processing = false;
    bool m_processedSinceStart = false;
    Steinberg::Vst::ProcessSetup m_setup{};
    // The record; all on the audio thread, read by getState when processing is off.
    std::vector<BlockRecord> m_blocks;
    std::vector<EventRecord> m_events;
    std::vector<PointRecord> m_points;
    size_t m_blockCount = 0, m_eventCount = 0, m_pointCount = 0;
};

// The module's lifecycle log ("ModuleEntry;initialize;..."), kept across instances.
void noteLifecycle(const char* what);

} // namespace TLHostProbe
