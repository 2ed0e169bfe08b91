#pragma once
// The Voice Controller: MIDI notes to the voltages of a monophonic voice (calibrated pitch with
// glide, vibrato, detune and Scala tuning, gate, trigger, velocity and three envelopes), mixed by
// a six-by-eight matrix onto six outputs, as plain voltages or encoded for the expander hardware.
#include "plugins/VoiceController/HardwareEncoding.h"
#include "plugins/VoiceController/MonoVoice.h"
#include "plugins/VoiceController/OutputMatrix.h"
#include "plugins/VoiceController/ReadVoiceSettings.h"
#include "plugins/VoiceController/SharedRecord.h"
#include "plugins/VoiceController/VoiceControllerParameters.h"
#include "plugins/VoiceController/VoiceControllerProperties.h"
#include "plugins/dsp/CalibrationTable.h"
#include "plugins/dsp/OutputSmoother.h"
#include "plugins/scala/Scala.h"
#include "runtime/base/QndlTidelockBase.h"

#include <atomic>
#include <string>
#include <vector>

namespace QndlTidelockVoiceController {

class QndlTidelock : public QndlTidelockBase, private NotePitchSource {
public:
    enum OperatingMode : int { kModePlayback = 0, kModeCalibrating = 1, kModePolyMaster = 2 };
    // Output arrangement before the preference has been read.
    static constexpr int kArrangementUnread = 3;
    // Per-sample signal slots of the scratch buffer.
    enum SignalSlot : int { kSlotGlide = 1, kSlotEnv1 = 3, kSlotTrigger = 6, kSlotCount = 8 };

    explicit QndlTidelock(bool instrument);
    ~QndlTidelock() override;

    static Steinberg::FUnknown* createInstance(void* context);
    static Steinberg::FUnknown* createInstanceVsti(void* context);

    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    void SaveState(ChunkyChunkWriter& writer) override;
    void RestoreState(const ChunkyChunkReader& reader) override;
    OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) override;
    OSStatus GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) override;
    OSStatus GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size, uint8_t& writable) override;
    OSStatus SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) override;
    void initialize() override;
    void OnMaxSliceChange(uint32_t maxFrames) override;
    void DoPrecomps(uint32_t frames) override;
    void PostRender(uint32_t frames) override;
    void ProcessMessagesAndRender(const float** ins, float** outs, uint32_t frames) override;
    void HandleAsynchronousMessageQueueItem(const QN::MessageQueueItem* item) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Voice Controller"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_voicecontroller.lua"; }

    // The playback handler of one MIDI item (the channel is ignored). Audio thread.
    void HandleMessageQueueItemPlayback(const QN::MessageQueueItem& item);

    // For tests and displays.
    int OutputArrangement() const { return m_outputArrangement; }
    const MonoVoice& Voice() const { return m_voice; }
    const QndlTidelockGlobals::CalibrationTable& Table() const { return m_table; }
    const HardwareEncoder& Encoder() const { return m_encoder; }
    // The note status text now. Main thread.
    std::string NoteStatus() const;
    // For tests: the block set-up redone every block, whether or not anything changed. Before
    // processing starts.
    void SetUpEveryBlock(bool every) { m_setUpEveryBlock = every; }

private:
    // Both Scala records, handed to the audio thread as one.
    struct TuningRecords {
        ScalaScale scale;
        ScalaKeyboardMap map;
    };
    struct StatusText {
        char text[kNoteStatusCapacity];
    };

    bool NotePitch(int note, float& pitch) override;
    void PublishNoteStatus(const char* text);
    // Block-rate reads: the settings and what follows from them if a parameter or the sample
    // rate changed, the Scala records if they changed.
    void PrepareBlock();
    // The settings from the parameters at the sample rate, the matrix routing and the smoothers'
    // coefficients from them.
    void ReadSettings(float sampleRate);
    // DoPrecomps; the envelope display markers only when asked for (the last slice of a piece
    // is enough: nothing reads them in between).
    void PrepareSlice(uint32_t frames, bool markers);
    void RenderPlayback(float** outs, uint32_t frames);
    void PublishTuning();
    OSStatus SetStringProperty(std::string& target, const void* data, uint32_t size);
    float SampleRate() const;

    int m_outputArrangement = kArrangementUnread; // main thread: read once at the first host initialise
    int m_mode = kModePlayback;                   // audio thread
    VoiceSettings m_settings;                     // audio thread
    OutputRouting m_routes[kOutputCount];         // audio thread, from m_settings.matrix
    bool m_settingsRead = false;                  // audio thread: m_settings and m_routes are current
    uint32_t m_settingsGeneration = 0;            // audio thread: SettingsGeneration() they were read at
    bool m_setUpEveryBlock = false;               // set before processing; read by the audio thread
    SliceValues m_slice;                          // audio thread
    MonoVoice m_voice;                            // audio thread
    bool m_scalaActive = false;                   // audio thread, per slice
    // Values and flags: audio, main and render threads, untorn relaxed accesses; name: main thread.
    QndlTidelockGlobals::CalibrationTable m_table;
    std::atomic<uint64_t> m_timeStamp{0}; // main writes (name changes), any thread reads; ns

    std::string m_scaleFileName;                // main thread
    std::string m_scaleDescription;             // main thread
    std::string m_mapFileName;                  // main thread
    std::atomic<bool> m_scaleNamed{false};      // main writes, audio reads
    std::atomic<bool> m_mapNamed{false};        // main writes, audio reads
    TuningRecords m_mainTuning;                 // main thread's copy, saved in the state
    SharedRecord<TuningRecords> m_sharedTuning; // main writes, audio reads
    TuningRecords m_audioTuning[2];             // audio thread: the one in use and the next
    int m_audioTuningIndex = 0;                 // audio thread
    uint32_t m_audioTuningSequence = 0;         // audio thread

    SharedRecord<StatusText> m_noteStatus; // audio writes at note starts, main writes; main reads
    StatusText m_statusSnapshot;           // main thread: the text whose size was last reported
    bool m_statusSnapshotTaken = false;    // main thread

    std::vector<float> m_signals; // kSlotCount x maximum slice; audio thread, sized while processing is off
    // kOutputCount x maximum slice: the outputs are mixed, encoded and smoothed here before they
    // are copied to the host's channels, so the encoders read every output even when the host
    // gives fewer channels (or lets channels share a buffer). Audio thread, sized with m_signals.
    std::vector<float> m_outputs;
    uint32_t m_signalFrames = 0;
    OutputSmoother m_smoothers[kOutputCount]; // audio thread
    HardwareEncoder m_encoder;                // audio thread
    uint8_t m_expanderBytes[6] = {};          // audio thread: the last frame's bytes, then published
};

} // namespace QndlTidelockVoiceController
