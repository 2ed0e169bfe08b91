#pragma once
// Quantizes two input signals, each on its own: to an even grid of steps, or to the output values
// of a compact calibration set, optionally only to the notes of a scale that a MIDI script added.
// Each channel then goes through its smoother.
#include "plugins/Quantizer/QuantizerParameters.h"
#include "plugins/Quantizer/ScaleList.h"
#include "plugins/dsp/CalibrationSet.h"
#include "plugins/dsp/OutputSmoother.h"
#include "plugins/dsp/QuantizerKernels.h"
#include "plugins/dsp/SharedRecord.h"
#include "runtime/au/SettingsStamp.h"
#include "runtime/base/QndlTidelockBase.h"

#include <string>

namespace QndlTidelockQuantizer {

// The instance's own copy of the parameter table, made before the base that points to it: the
// scale parameters' range follows the scales the scripts added.
struct ParameterTableCopy {
    ParameterTableCopy();
    // The main thread sets the scale parameters' maximum once, before the host registers the
    // parameters (single untorn stores); every thread reads.
    QndlParamInfo m_tableCopy[kParameterCount];
};

class QndlTidelock : private ParameterTableCopy, public QndlTidelockBase {
public:
    QndlTidelock();
    ~QndlTidelock() override;

    static Steinberg::FUnknown* createInstance(void* context);

    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    void SaveState(ChunkyChunkWriter& writer) override;
    void RestoreState(const ChunkyChunkReader& reader) override;
    OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) override;
    OSStatus GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) override;
    OSStatus GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size, uint8_t& writable) override;
    OSStatus SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) override;
    void initialize() override;
    bool PreRender(uint32_t frames) override;
    void PostRender(uint32_t frames) override;
    void Render(const float** ins, float** outs, uint32_t frames) override;
    void addScale(const char* name, int16_t mask) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Quantizer"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_quantizer.lua"; }

    // For tests and displays.
    const ScaleList& Scales() const { return m_scales; }
    const QndlTidelockGlobals::FilteredNotes& Notes(int channel) const { return m_channels[channel].notes; }

private:
    struct Channel {
        bool enabled = false;
        int mode = kModeManual;
        QndlTidelockGlobals::StepGrid grid;
        int32_t transposeEntries = 0; // Transpose truncated: whole table entries
        QndlTidelockGlobals::ScaleSelection selection;
        QndlTidelockGlobals::FilteredNotes notes; // from the set through the selection
        bool notesBuilt = false;
        QndlTidelockGlobals::ScaleSelection builtSelection;
        OutputSmoother smoother;
    };

    // The value names of "Scale L" / "Scale R" and their range, from the scales added so far; once,
    // before the host registers the parameters. Main thread.
    void FreezeScaleNames();
    // scaleCount: the scales added so far, as the block's set-up counts them.
    void ReadChannel(int c, float sampleRate, int32_t scaleCount);
    // The main thread's set, handed to the audio thread.
    void PublishSet() { m_sharedSet.Write(m_mainSet); }

    ScaleList m_scales;
    // The names offered for the scale parameters; made once on the main thread, then read-only.
    const char* m_scaleNames[ScaleList::kCapacity] = {};
    QN::ValueStrings m_scaleStrings = kNoScaleStrings;
    bool m_scaleNamesFrozen = false;

    std::string m_calibrationName;                 // main thread
    QndlTidelockGlobals::CalibrationSet m_mainSet; // main thread's copy, saved in the state
    QndlTidelockGlobals::SharedRecord<QndlTidelockGlobals::CalibrationSet> m_sharedSet; // main writes, audio reads
    QndlTidelockGlobals::CalibrationSet m_audioSet;                                     // audio thread: the set in use
    QndlTidelockGlobals::CalibrationSet m_spareSet; // audio thread: the next, while it is read
    uint32_t m_audioSetSequence = 0;                // audio thread

    Channel m_channels[2];             // audio thread
    QN::SettingsStamp m_settingsStamp; // audio thread: the settings generation the set-up was made from
    int32_t m_setUpScaleCount = 0;     // audio thread: the number of scales the channels were read with
};

} // namespace QndlTidelockQuantizer
