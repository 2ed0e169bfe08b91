#pragma once
// The base every plug-in of the suite derives from. It owns what all plug-ins share at run time:
// the per-block audio road with sample-accurate MIDI through the MIDI queue, the command queue
// from the interface thread, the hidden MIDI parameters, the silence buffer for missing inputs,
// the data-to-GUI block, and the helpers every instance carries (MIDI scripts, OSC, registry).
#include "runtime/au/QndlAuBase.h"
#include "runtime/base/DataToGui.h"
#include "runtime/base/HiddenMidiParameters.h"
#include "runtime/base/QndlPreset.h"
#include "runtime/lua/LuaMIDIHelper.h"
#include "runtime/osc/OSCHelper.h"
#include "runtime/queue/MessageQueue.h"
#include "TidelockVersion.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <atomic>
#include <new>
#include <string>
#include <vector>

// The process-wide OSC base port, read from the preferences at every instance start.
extern std::atomic<int> g_OSCBasePort;

class QndlTidelockBase : public QndlAuBase, public Steinberg::Vst::IMidiMapping {
public:
    // Hands MIDI messages to the plug-in's own handlers before the script callbacks.
    class TiLoLuaMIDIHelper : public QN::LuaMIDIHelper {
    public:
        TiLoLuaMIDIHelper(QndlTidelockBase* plugin, QN::MessageQueue& midiQueue, QN::OSCHelper* oscHelper);
        void HandleNoteOn(int channel, uint8_t note, uint8_t velocity) override;
        void HandleNoteOff(int channel, uint8_t note, uint8_t velocity) override;
        void HandleControlChange(int channel, uint8_t controller, uint8_t value) override;
        void HandlePitchWheel(int channel, uint8_t lsb, uint8_t msb) override;
        void setGUIBoolValue(int id, int value) override;
        int getGUIBoolValue(int id) const override;
        // Adds the script function addScale(name, degrees).
        void RegisterFunctions() override;

    private:
        static int AddScale(lua_State* L);
        QndlTidelockBase* m_owner;
    };

    // Most channels on one side that the audio road hands to Render.
    static constexpr int32_t kMaxChannels = 64;
    // Slots of the MIDI queue: room for every hidden parameter and a dense burst of notes per block.
    static constexpr uint32_t kMidiQueueSlots = 512;
    // SysEx bytes per MIDI queue item that are queued without allocating.
    static constexpr size_t kSysExReserve = 256;
    // Controller map entries: controllers 0..127, aftertouch, pitch bend.
    static constexpr int kHiddenControllerSlots = 130;
    // Block size assumed until the host's processing setup names its own (samples).
    static constexpr uint32_t kDefaultMaxFrames = 1024;

    QndlTidelockBase(int numInputs, int numOutputs, bool instrument, int oscPortOffsetIndex, long presetCount,
                     const QndlPreset* presets, long parameterCount, const QndlParamInfo* parameterTable,
                     int interfaceCategoryIndex);
    ~QndlTidelockBase() override;

    // Builds a plug-in for the factory. The instance is published to the registry only once fully
    // constructed, and its start-up scripts run after that, so they reach it through the registry
    // as any other script does; a constructor that throws yields no instance and no exception.
    template <class Plugin, class... Args>
    static Steinberg::FUnknown* Create(Args&&... args) {
        Plugin* plugin = nullptr;
        try {
            plugin = new Plugin(static_cast<Args&&>(args)...);
        } catch (...) {
            return nullptr;
        }
        plugin->Publish();
        plugin->RunStartupScripts();
        return static_cast<Steinberg::Vst::IAudioProcessor*>(plugin);
    }

    // IPluginBase / IComponent / IAudioProcessor
    using QndlAuBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override { return Steinberg::Vst::kInfiniteTail; }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return QndlAuBase::addRef(); }
    Steinberg::uint32 PLUGIN_API release() override;

    // IMidiMapping
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) override;

    // The layer's operations answered here.
    const QN::DataToGui* GetDataToGui() const override { return &m_dataToGui; }
    void SaveState(ChunkyChunkWriter& writer) override;
    void RestoreState(const ChunkyChunkReader& reader) override;
    OSStatus GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) override;
    OSStatus GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size, uint8_t& writable) override;
    OSStatus SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) override;

    // Run-time start: called from each plug-in's constructor through its own initialize().
    virtual void initialize();
    virtual uint32_t Version() const { return QN::kVersionNumber; }
    virtual void OnMaxSliceChange(uint32_t maxFrames);
    // Hidden parameter id at normalized value x -> one MIDI queue item at the offset.
    virtual void setNonParameter(uint32_t id, double normalizedValue, int32_t sampleOffset);
    virtual bool PreRender(uint32_t frames);
    virtual void DoPrecomps(uint32_t frames);
    virtual void PostRender(uint32_t frames);
    virtual void ProcessMessagesAndRender(const float** ins, float** outs, uint32_t frames);
    virtual void Render(const float** ins, float** outs, uint32_t frames);
    virtual void HandleAsynchronousMessageQueueItem(const QN::MessageQueueItem* item);
    virtual void HandleNoteOn(int channel, uint8_t note, uint8_t velocity);
    virtual void HandleNoteOff(int channel, uint8_t note, uint8_t velocity);
    virtual void HandleControlChange(int channel, uint8_t controller, uint8_t value);
    virtual void HandlePitchWheel(int channel, uint8_t lsb, uint8_t msb);
    virtual void addScale(const char* name, int16_t mask);
    virtual uint32_t GetParameterInfoFlags(uint32_t id) const = 0;
    virtual bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) = 0;
    virtual const char* GetPrimaryAppSupportName() const { return "Tidelock"; }
    virtual const char* GetSecondaryAppSupportName() const = 0;
    virtual const char* GetSecondaryGuiFilename() const = 0;

    // Drains the command queue into HandleAsynchronousMessageQueueItem.
    void ProcessAsynchronousMessages();

    bool IsInstrument() const { return m_instrument; }
    int32_t OSCPortOffsetIndex() const { return m_oscPortOffsetIndex; }
    uint32_t SilenceFrames() const { return m_silenceFrames; }
    // Missing inputs read the silence buffer; missing outputs are written to the scratch buffer.
    const float* SilenceBuffer() const { return m_silence.data(); }
    const float* ScratchBuffer() const { return m_scratch.data(); }
    const std::string& OSCName() const { return m_oscName; }
    const std::vector<std::string>& OSCParameterNames() const { return m_oscParameterNames; }
    // Plain preset values, completed with the table defaults (presets x parameters).
    const std::vector<float>& PresetValues() const { return m_presetValues; }

    // Registry entry: made by Create once the object is whole, dropped before any part of it
    // is destroyed.
    void Publish();
    void Withdraw();
    // Runs the MIDI start-up scripts once; Create calls it right after Publish. Main thread.
    void RunStartupScripts() { m_luaMIDIHelper.RunStartupScripts(); }

protected:
    // initialize(context) of a plug-in with one audio input bus and one audio output bus: the
    // base's, then, only when that succeeded, the event input "MIDI in" (16 channels) and the audio
    // buses "Input" and "Output" in the arrangement (main buses, active by default).
    Steinberg::tresult InitializeWithBuses(Steinberg::FUnknown* context,
                                           Steinberg::Vst::SpeakerArrangement arrangement);

    // GetParameterValueStrings of a plug-in that names the values of some parameters: names when
    // it is given (a static array), else the base's answer for the parameter.
    OSStatus AnswerValueStrings(const QN::ValueStrings* names, uint32_t scope, uint32_t id,
                                const QN::ValueStrings** out);

    // The MIDI queue's next item for the piece of frames being rendered, taken from the queue,
    // with its offset within the piece; none when the queue is empty or the item belongs to a
    // later piece of an over-long block. Audio thread.
    QN::MessageQueueItem* NextSliceMessage(uint32_t frames, uint32_t& offset);

    // The loop of every ProcessMessagesAndRender over one piece of frames samples: the span up to
    // the next queued MIDI item is rendered with renderSpan(ins, outs, length, last), given copies
    // of the channel pointers at the span's start (last: the span ends the piece), then the item
    // is handed over with handOver(item). An item at or before the current position is handed over
    // at once, one beyond the piece after its last span. The pointers in ins and outs advance past
    // every span. Audio thread.
    template <class RenderSpan, class HandOver>
    void WalkSlices(const float** ins, float** outs, uint32_t frames, RenderSpan&& renderSpan, HandOver&& handOver) {
        WalkSlices(ins, outs, frames, static_cast<RenderSpan&&>(renderSpan), static_cast<HandOver&&>(handOver),
                   [](uint32_t, uint32_t length) { return length; });
    }
    // The same with further cut points: before each span, beginSpan(position, length) is given
    // the span's start and its length up to the next item (or the piece's end) and answers the
    // length to render, 1 .. length; the item then waits for a later span.
    template <class RenderSpan, class HandOver, class BeginSpan>
    void WalkSlices(const float** ins, float** outs, uint32_t frames, RenderSpan&& renderSpan, HandOver&& handOver,
                    BeginSpan&& beginSpan) {
        uint32_t position = 0;
        uint32_t offset = 0;
        QN::MessageQueueItem* item = nullptr;
        while (position < frames) {
            if (!item)
                item = NextSliceMessage(frames, offset);
            if (item && offset <= position) {
                handOver(item);
                item = nullptr;
                continue;
            }
            const uint32_t remaining = frames - position;
            uint32_t length = remaining;
            if (item && offset - position < remaining)
                length = offset - position;
            const uint32_t cut = beginSpan(position, length);
            if (cut >= 1 && cut < length)
                length = cut;
            const float* inCopy[kMaxChannels];
            float* outCopy[kMaxChannels];
            for (int32_t c = 0; c < m_renderInputCount; ++c)
                inCopy[c] = ins[c];
            for (int32_t c = 0; c < NumOutputs(); ++c)
                outCopy[c] = outs[c];
            renderSpan(inCopy, outCopy, length, length == remaining);
            for (int32_t c = 0; c < m_renderInputCount; ++c)
                ins[c] += length;
            for (int32_t c = 0; c < NumOutputs(); ++c)
                outs[c] += length;
            position += length;
        }
        if (item)
            handOver(item);
    }

    // The host's context of the current block, or none; valid only inside process. Audio thread.
    Steinberg::Vst::ProcessContext* m_processContext = nullptr;
    Steinberg::int32 m_controllerMap[kHiddenControllerSlots];
    TiLoLuaMIDIHelper m_luaMIDIHelper;
    QN::OSCHelper m_oscHelper;
    QN::MessageQueue m_midiQueue;    // audio thread writes and reads
    QN::MessageQueue m_commandQueue; // main thread writes command words; audio thread reads
    int32_t m_renderInputCount;
    bool m_instrument;
    long m_presetCount;
    const QndlPreset* m_presets;
    uint32_t m_baseParameterCount;
    const QndlParamInfo* m_baseParameterTable;
    int32_t m_oscPortOffsetIndex;
    int32_t m_interfaceCategoryIndex;
    QN::DataToGui m_dataToGui; // audio thread writes, render thread reads

private:
    struct PendingMidi {
        uint32_t offset;
        bool isSysEx;                  // a SysEx message (possibly of no bytes), else a short one
        const Steinberg::uint8* sysEx; // its bytes, or none
        uint32_t sysExSize;
        QN::ShortMidiMessage message;
        uint8_t channel;
    };
    // Sample offset of a queued item within the piece of the block being rendered.
    uint32_t MessageOffset(const QN::MessageQueueItem& item) const;
    // True when an item at that offset belongs to a later piece of an over-long block.
    bool HeldForNextPiece(uint32_t offset, uint32_t frames) const { return !m_lastPiece && offset >= frames; }
    void QueueBlockMidi(Steinberg::Vst::ProcessData& data);
    void ApplyTableParameterChanges(Steinberg::Vst::IParameterChanges* changes);

    std::vector<float> m_silence; // zeros, m_silenceFrames long; main thread sizes it while processing is off
    std::vector<float> m_scratch; // stands in for output channels the host does not give
    uint32_t m_silenceFrames = 0;
    uint32_t m_messageTimeBase = 0; // start of the current piece within the block (samples)
    bool m_lastPiece = true;
    std::vector<PendingMidi> m_pending; // preallocated; audio thread only
    std::vector<float> m_presetValues;
    std::string m_oscName;                        // made in initialize(), then read-only
    std::vector<std::string> m_oscParameterNames; // made in initialize(), then read-only
    bool m_published = false;
};
