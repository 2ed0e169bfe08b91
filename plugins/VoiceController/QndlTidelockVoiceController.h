#pragma once
// The Voice Controller: MIDI notes to the voltages of a monophonic voice (calibrated pitch with
// glide, vibrato, detune and Scala tuning, gate, trigger, velocity and three envelopes), mixed by
// a six-by-eight matrix onto six outputs, as plain voltages or encoded for the expander hardware.
// Instances form a polyphonic set (a master spreading its notes over numbered voices, in band
// through marker samples on its output 1), and an instance calibrates its pitch output against
// the oscillator it hears on its input.
#include "plugins/VoiceController/HardwareEncoding.h"
#include "plugins/VoiceController/MonoVoice.h"
#include "plugins/VoiceController/OutputMatrix.h"
#include "plugins/VoiceController/PolyMaster.h"
#include "plugins/VoiceController/PolyRing.h"
#include "plugins/VoiceController/PolyVoiceNotes.h"
#include "plugins/VoiceController/ReadVoiceSettings.h"
#include "plugins/VoiceController/SelfCalibration.h"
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

class QndlTidelock : public QndlTidelockBase, private NotePitchSource, private PolyMaster::VoiceChooser {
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
    // The poly master's handler of one MIDI item. Audio thread.
    void HandleMessageQueueItemPolyMaster(const QN::MessageQueueItem& item);

    // The registered Voice Controllers, walked under the registry's lock (taken here; callers
    // that keep the answer hold it too). The first poly master, or none.
    static QndlTidelock* FindPolyMaster();
    // The voice (1..polyphony) for a new note, from the envelope stages of the voice instances.
    static int FindBestFreeVoice(int preferred, int polyphony);
    // The registered instance as a Voice Controller that answers its poly role (-1 master, its
    // voice number, or 0), or none. Caller holds the registry's lock.
    static QndlTidelock* PolyRoleOf(QndlAuBase* plugin, int32_t& role);

    // For tests and displays.
    int OutputArrangement() const { return m_outputArrangement; }
    const MonoVoice& Voice() const { return m_voice; }
    const QndlTidelockGlobals::CalibrationTable& Table() const { return m_table; }
    const HardwareEncoder& Encoder() const { return m_encoder; }
    int Mode() const { return m_mode; }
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

    // Which pass of the output matrix: playback, a poly master's (outputs 3 to 6, never
    // encoded), or the calibration voltages (never smoothed).
    enum class OutputPass { Playback, PolyMaster, Calibration };

    bool NotePitch(int note, float& pitch) override;
    // The Scala pitch of a note and its status text; false for an unmapped key.
    bool ScalaPitch(int note, float& pitch, char (&text)[kNoteStatusCapacity]) const;
    int ChooseVoice(int preferred, int polyphony) override { return FindBestFreeVoice(preferred, polyphony); }
    // Operating mode from "Poly Mode": a master, or back to playback from one after a last block
    // that releases its voices; a voice that is no longer the one its master's notes came to
    // lets go of them.
    void UpdateRole();
    // Whether MIDI goes to the playback handler: in playback, and in a master's last block.
    bool PlaysItsOwnNotes() const { return m_mode == kModePlayback || m_polyLeaving; }
    void ReleaseMasterNotes();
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
    void RenderOutputs(const MatrixSignals& signals, float** outs, uint32_t frames, OutputPass pass);
    // Output 1 the first input held below the markers, output 2 zero, the own voice on 3 to 6,
    // and the span's marker (if any) on its first sample.
    void RenderPolyMaster(const float* input, float** outs, uint32_t frames);
    void RenderCalibration(const float* input, float** outs, uint32_t frames);
    // Where the span from position must end for a voice: before the next marker sample on its
    // input; a marker at position itself is handled first.
    uint32_t ScanPolyMarkers(const float* input, uint32_t position, uint32_t length);
    void HandlePolyMarker(int entry);
    void StartCalibration(SelfCalibration::Space space);
    void FinishCalibration();
    // The name a finished self-calibration left for the main thread. Main thread.
    void ApplyCalibrationName();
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

    PolyMaster m_poly;               // audio thread
    PolyRing m_polyRing;             // this instance's audio thread writes as a master; voices' audio threads read
    int m_spanMarker = -1;           // audio thread: marker entry on the first sample of the next span
    bool m_polyLeaving = false;      // audio thread: a last block as master, its voices' releases going out
    PolyVoiceNotes m_masterNotes;    // audio thread: what this voice holds from its master
    QN::MessageQueueItem m_polyItem; // audio thread: a voice's message from its master, as handed on
    SelfCalibration m_calibration;   // audio thread
    std::atomic<bool> m_calibrationNamePending{false}; // audio sets when a self-calibration ends; main clears
    // Audio writes at block start, any thread reads: answers as the master from a last block as
    // master until the next block starts, so the voices reading its releases find it.
    std::atomic<bool> m_polyMasterKept{false};
};

} // namespace QndlTidelockVoiceController
