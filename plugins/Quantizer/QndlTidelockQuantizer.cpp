/*
 * Snaps each channel's input either to an even step grid or to the notes of a calibration set,
 * optionally filtered by a scale, and smooths the result. The calibration set lives twice: the
 * main thread edits m_mainSet and publishes it through m_sharedSet, and PreRender copies it into
 * m_audioSet. From that copy and the scale selection PreRender builds each channel's note table,
 * but only when one of them has changed. Render then just looks samples up. Scales come from
 * scripts, and their names and count are frozen into the parameter table before the host registers
 * the parameters.
 */
#include "plugins/Quantizer/QndlTidelockQuantizer.h"

#include "plugins/dsp/CalibrationChunks.h"
#include "plugins/dsp/CalibrationProperties.h"
#include "plugins/dsp/ClampedInteger.h"
#include "plugins/dsp/FiniteSample.h"
#include "plugins/dsp/RelaxedAccess.h"
#include "runtime/au/ParameterDisplay.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/state/ChunkyChunkReader.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace QndlTidelockGlobals;

namespace QndlTidelockQuantizer {

// The table is copied because FreezeScaleNames later changes the maximum of the two scale
// parameters, which must not alter the shared astParamInfos.
ParameterTableCopy::ParameterTableCopy() {
    for (int i = 0; i < kParameterCount; ++i)
        m_tableCopy[i] = astParamInfos[i];
}

QndlTidelock::QndlTidelock()
: QndlTidelockBase(2, 2, false, kOSCPortOffset, 1, qnPresets, kParameterCount, m_tableCopy, -1) {
    // Each of the three sets has its own role: the main thread's working copy, the one the note
    // tables are built from, and a landing place for reads that may fail.
    ClearCalibrationSet(m_mainSet);
    ClearCalibrationSet(m_audioSet);
    ClearCalibrationSet(m_spareSet);
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    // The start-up scripts have run by now; the host registers the parameters below.
    FreezeScaleNames();
    return InitializeWithBuses(context, SpeakerArr::kStereo);
}

void QndlTidelock::FreezeScaleNames() {
    // Runs once. The flag is set even when there are no scales yet, so scales added later never
    // change the names or the range that the host was given.
    if (m_scaleNamesFrozen)
        return;
    m_scaleNamesFrozen = true;
    const int32_t count = m_scales.Count();
    // Without scales the table keeps its own maximum; going on would store a maximum of -1.
    if (count == 0)
        return;
    for (int32_t k = 0; k < count; ++k)
        m_scaleNames[k] = m_scales.Name(k);
    // Refers to the member array, so the names stay valid as long as the instance does.
    m_scaleStrings = {m_scaleNames, static_cast<uint32_t>(count)};
    // Single untorn stores: other threads may already convert values of these parameters.
    RelaxedStore(m_tableCopy[kScaleL].max, static_cast<float>(count - 1));
    RelaxedStore(m_tableCopy[kScaleR].max, static_cast<float>(count - 1));
}

// May also be called after the names are frozen. Such a scale gets no value name, but PreRender
// notices the new count and reads the channels again.
void QndlTidelock::addScale(const char* name, int16_t mask) { m_scales.Add(name, mask); }

void QndlTidelock::initialize() {
    for (int c = 0; c < 2; ++c) {
        m_channels[c] = Channel();
        // The editor is told -1 when there is no current note.
        QN::StoreRelaxed(m_dataToGui.quantizerLastNote[c], int32_t{-1});
    }
    m_settingsStamp.Forget();
    QndlTidelockBase::initialize();
}

void QndlTidelock::ReadChannel(int c, float sampleRate, int32_t scaleCount) {
    // The scale parameters have a stride of their own, apart from the other channel parameters.
    const int base = c * kChannelStride;
    const int scaleBase = c * kScaleStride;
    Channel& channel = m_channels[c];
    channel.enabled = GetParameter(base + kEnableL) >= 0.5f;
    channel.mode = TruncateClamped(GetParameter(base + kModeL), kModeManual, kModeCalibrated);
    const float transpose = GetParameter(base + kTransposeL);
    channel.grid = StepGrid::Make(GetParameter(base + kStepsL), GetParameter(base + kStepsFineL),
                                  GetParameter(base + kOffsetL), transpose);
    // The same setting serves both modes: the step grid above takes it as it is, while the
    // calibrated mode needs a whole number of table entries, at most 36 either way.
    channel.transposeEntries = TruncateClamped(transpose, -36, 36);
    // In manual mode the old selection is kept, so turning scale controls there causes no rebuild.
    // Switching back is itself a parameter change and brings the selection up to date.
    if (channel.mode == kModeCalibrated) {
        const int32_t count = scaleCount;
        ScaleSelection selection;
        // With no scales the selection keeps its defaults. This also avoids clamping the index to
        // 0..-1 and asking for the mask of a scale that doesn't exist.
        if (count > 0) {
            selection.on = GetParameter(scaleBase + kEnableScaleL) >= 0.5f;
            // Key and key offset are clamped separately and then added, so the sum can lie outside
            // one octave: from 0 - 36 = -36 to 11 + 36 = 47.
            selection.keySum = TruncateClamped(GetParameter(scaleBase + kKeyL), 0, 11) +
                               TruncateClamped(GetParameter(scaleBase + kKeyOffsetL), -36, 36);
            selection.scale = TruncateClamped(GetParameter(scaleBase + kScaleL), 0, count - 1);
            selection.mask = m_scales.Mask(selection.scale);
        }
        channel.selection = selection;
    }
    channel.smoother.Update(GetParameter(base + kSmoothingL), sampleRate);
}

bool QndlTidelock::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    // A new set from the main thread: taken whole or, while a write is under way, next block.
    bool stale = false;
    // Read before the copy on purpose. If another set is published in between, the older number is
    // remembered and the set is read again next block; the other order could miss it for good.
    const uint32_t sequence = m_sharedSet.Sequence();
    // The read goes into the spare set, so an attempt that fails halfway leaves m_audioSet as it
    // was. The sequence number isn't updated then either, which is what makes the next block try
    // again.
    if (sequence != m_audioSetSequence && m_sharedSet.TryRead(m_spareSet)) {
        m_audioSet = m_spareSet;
        m_audioSetSequence = sequence;
        stale = true;
    }
    const bool settingsChanged = m_settingsStamp.Renew(SettingsGeneration());
    // A scale that a script adds later changes the scale selection as a parameter would.
    const int32_t scaleCount = m_scales.Count();
    if (settingsChanged || scaleCount != m_setUpScaleCount) {
        m_setUpScaleCount = scaleCount;
        const float sampleRate = static_cast<float>(processSetup.sampleRate);
        for (int c = 0; c < 2; ++c)
            ReadChannel(c, sampleRate, scaleCount);
    }
    for (Channel& channel : m_channels) {
        // Building a table is the costly step, so a changed smoothing or step setting alone
        // doesn't cause it. A new set affects both channels; a changed selection only its own.
        if (stale || !channel.notesBuilt || channel.selection != channel.builtSelection) {
            channel.notes.Build(m_audioSet, channel.selection);
            channel.builtSelection = channel.selection;
            channel.notesBuilt = true;
        }
    }
    return true;
}

void QndlTidelock::Render(const float** ins, float** outs, uint32_t frames) {
    for (int c = 0; c < 2; ++c) {
        Channel& channel = m_channels[c];
        const float* in = ins[c];
        float* out = outs[c];
        // Stays -1 for a channel that is switched off or in manual mode, where no table entry is
        // played.
        int32_t lastNote = -1;
        // A switched-off channel still has its input bounded, but skips the smoother, whose state
        // waits until the channel is on again.
        if (!channel.enabled) {
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = BoundedSample(in[i]);
        } else {
            // The raw values first, then the smoother in place: the searches of successive samples
            // do not wait for each other, nor for the smoother's recurrence.
            if (channel.mode == kModeManual) {
                const StepGrid grid = channel.grid;
                for (uint32_t i = 0; i < frames; ++i)
                    out[i] = grid(BoundedSample(in[i]));
            } else {
                const FilteredNotes& notes = channel.notes;
                const int32_t transpose = channel.transposeEntries;
                // lastNote is passed by reference, so after the loop it holds what the lookups
                // left there, and one store per block is enough for the editor.
                for (uint32_t i = 0; i < frames; ++i)
                    out[i] = notes(BoundedSample(in[i]), transpose, lastNote);
            }
            channel.smoother.Process(out, frames);
        }
        QN::StoreRelaxed(m_dataToGui.quantizerLastNote[c], lastNote);
    }
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    const QN::ValueStrings* names = nullptr;
    // Left and right parameters share the same names. The scale names belong to the instance,
    // since scripts supply them, and are empty until FreezeScaleNames has filled them.
    switch (id) {
    case kModeL:
    case kModeR: names = &kModeStrings; break;
    case kKeyL:
    case kKeyR: names = &kKeyStrings; break;
    case kScaleL:
    case kScaleR: names = &m_scaleStrings; break;
    default: return QndlTidelockBase::GetParameterValueStrings(scope, id, out);
    }
    if (out)
        *out = names;
    return kAudioNoError;
}

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const { return id == kOSCPortOffset ? 0x200000 : 0; }

// Only the port offset has a text of its own; the smoothing settings show their numbers even
// within the dead zone.
bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    return request.inParamID == kOSCPortOffset && QN::OffAtZero(request, GetParameter(kOSCPortOffset));
}

// ---------------------------------------------------------------------------------------------
// Properties and state

namespace {
bool IsBuiltInCommand(uint32_t id) { return id == kHalvardCalibrationProperty || id == kDunnetCalibrationProperty; }
} // namespace

// The built-in commands report one byte and the set its full structure size, while the name's size
// depends on the current text. Other scopes and identifiers go to the base.
OSStatus QndlTidelock::GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size,
                                       uint8_t& writable) {
    if (scope == 0) {
        if (IsBuiltInCommand(id)) {
            size = 1;
            writable = 1;
            return kAudioNoError;
        }
        if (id == kCalibrationSetProperty) {
            size = sizeof(CalibrationSet);
            writable = 1;
            return kAudioNoError;
        }
        if (id == kCalibrationNameProperty) {
            size = CalibrationNamePropertySize(m_calibrationName);
            writable = 1;
            return kAudioNoError;
        }
    }
    return QndlTidelockBase::GetPropertyInfo(id, scope, element, size, writable);
}

OSStatus QndlTidelock::GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) {
    if (scope == 0) {
        if (IsBuiltInCommand(id) || id == kCalibrationSetProperty)
            return kAudioUnitErr_InvalidProperty; // write-only
        if (id == kCalibrationNameProperty)
            return GetCalibrationNameProperty(m_calibrationName, data);
    }
    return QndlTidelockBase::GetProperty(id, scope, element, data);
}

OSStatus QndlTidelock::SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) {
    if (scope != 0)
        return QndlTidelockBase::SetProperty(id, scope, element, data, size);
    // The data is not looked at, so even a null pointer triggers the command.
    if (IsBuiltInCommand(id)) {
        // Applied at once through the two properties, so their listeners hear of it.
        CalibrationSet set;
        if (id == kHalvardCalibrationProperty)
            MakeHalvardCalibrationSet(set);
        else
            MakeDunnetCalibrationSet(set);
        // The set goes first and the name only if it was accepted, so a refused set never appears
        // under the built-in's name.
        const OSStatus status = AudioUnitSetProperty(this, kCalibrationSetProperty, 0, 0, &set, sizeof set);
        if (status != kAudioNoError)
            return status;
        // The length counts the terminating NUL, as in RestoreState.
        const char* name = BuiltInCalibrationName(id);
        return AudioUnitSetProperty(this, kCalibrationNameProperty, 0, 0, name,
                                    static_cast<uint32_t>(std::strlen(name) + 1));
    }
    if (id == kCalibrationSetProperty) {
        // The audio thread sees nothing of m_mainSet until PublishSet, so a rejected write goes no
        // further than this function.
        const int32_t status = SetCalibrationSetProperty(m_mainSet, data, size);
        if (status == kPropertyNoError)
            PublishSet();
        return status;
    }
    if (id == kCalibrationNameProperty)
        return SetCalibrationNameProperty(m_calibrationName, data, size);
    return QndlTidelockBase::SetProperty(id, scope, element, data, size);
}

// Saves the main thread's set, not m_audioSet, which belongs to the audio thread and may be a
// block behind.
void QndlTidelock::SaveState(ChunkyChunkWriter& writer) {
    AppendCalibrationNameChunk(writer, m_calibrationName);
    AppendCalibrationSetChunk(writer, m_mainSet);
}

void QndlTidelock::RestoreState(const ChunkyChunkReader& reader) {
    std::string name;
    // A state without a name chunk leaves the present name alone.
    if (RestoreCalibrationNameChunk(reader, name))
        AudioUnitSetProperty(this, kCalibrationNameProperty, 0, 0, name.c_str(),
                             static_cast<uint32_t>(name.size() + 1));
    // Restoring works on a copy, so a missing or unusable chunk leaves m_mainSet untouched. The
    // assignment bypasses the property, which is why the set has to be published here explicitly.
    CalibrationSet set = m_mainSet;
    if (RestoreCalibrationSetChunk(reader, set)) {
        m_mainSet = set;
        PublishSet();
    }
}

} // namespace QndlTidelockQuantizer
