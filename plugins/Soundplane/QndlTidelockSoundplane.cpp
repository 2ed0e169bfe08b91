/*
 * Renders one touch as six smoothed control signals. PreRender rereads voice, matrix and smoothing
 * when the settings generation has moved, then takes the touch's note through the calibration
 * table; Render reads gate and coordinates once and feeds each smoother one mixed value for the
 * whole block. A built-in calibration is requested through SetProperty, which queues a command
 * that HandleAsynchronousMessageQueueItem later turns into a table load. The calibration name
 * travels separately, as a property set directly on the table.
 */
#include "plugins/Soundplane/QndlTidelockSoundplane.h"

#include "plugins/dsp/CalibrationChunks.h"
#include "plugins/dsp/CalibrationProperties.h"
#include "plugins/dsp/ClampedInteger.h"
#include "plugins/dsp/FiniteSample.h"
#include "runtime/au/ParameterDisplay.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/osc/SoundplaneData.h"
#include "runtime/queue/MessageQueueItem.h"
#include "runtime/registry/QndlInstanceTracker.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace QndlTidelockGlobals;

namespace QndlTidelockSoundplane {

namespace {

constexpr uint32_t kMIDILearnProperty = 64130; // read/write, 1: the process-wide MIDI-learn switch

// These two ids serve both as property ids and as command words in the queue, so SetProperty can
// pass the id on unchanged.
bool IsBuiltInCommand(uint32_t id) { return id == kHalvardCalibrationProperty || id == kDunnetCalibrationProperty; }

} // namespace

QndlTidelock::QndlTidelock()
: QndlTidelockBase(0, kOutputCount, true, kOSCPortOffset, 1, qnPresets, kParameterCount, SoundplaneParameterTable(),
                   -1) {
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    const tresult result = QndlTidelockBase::initialize(context);
    if (result != kResultOk)
        return result;
    addEventInput(STR16("MIDI in"), 16);
    addAudioOutput(STR16("Output1"), SpeakerArr::kStereo);
    addAudioOutput(STR16("Output2"), SpeakerArr::kStereo);
    addAudioOutput(STR16("Output3"), SpeakerArr::kStereo);
    return result;
}

void QndlTidelock::initialize() {
    m_table.Initialise();
    for (auto& row : m_coefficients)
        for (float& coefficient : row)
            coefficient = 0.0f;
    for (OutputSmoother& smoother : m_smoothers)
        smoother = OutputSmoother();
    m_noteValue = 0.0f;
    // Coefficients and smoothers now hold defaults rather than parameter values, so the next
    // PreRender has to read them all again even if no setting has changed since.
    m_settingsStamp.Forget();
    QndlTidelockBase::initialize();
}

bool QndlTidelock::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    if (m_settingsStamp.Renew(SettingsGeneration())) {
        const float sampleRate = static_cast<float>(processSetup.sampleRate);
        // Voice n uses slot n - 1 of the touch table and 0 means off, so the clamp also bounds the
        // index in the code below: voice 1 reads slot 0.
        m_voice = TruncateClamped(GetParameter(kVoiceID), 0, QN::kSoundplaneTouches);
        m_gateZ = GetParameter(kGateZ) >= 0.5f;
        for (int n = 0; n < kOutputCount; ++n) {
            for (int k = 0; k < kSourceCount; ++k)
                m_coefficients[n][k] = GetParameter(CoefficientId(n, k));
            m_smoothers[n].Update(GetParameter(kFirstSmoothing + n), sampleRate);
        }
    }
    // The note moves once per block: the table may have changed, and so may the touch.
    if (m_voice > 0) {
        // The note comes from a table that other code writes, so a non-finite value becomes 0
        // before the clamp; NaN would fail both comparisons and pass straight through to the
        // lookup.
        const float touched = FiniteOrZero(QN::gSoundplaneData[m_voice - 1].note.load(std::memory_order_relaxed));
        const float note = touched < 0.0f ? 0.0f : touched > 127.0f ? 127.0f : touched;
        m_noteValue = m_table.Lookup(note);
        // Publishes input and output of the lookup as one point for the display: the clamped note,
        // not the raw one, so the marker matches what was looked up.
        QN::StoreRelaxed(m_dataToGui.calibrationMarker, QN::DataToGuiPoint{note, m_noteValue});
    }
    return true;
}

void QndlTidelock::Render(const float**, float** outs, uint32_t frames) {
    float gate = 0.0f, x = 0.0f, y = 0.0f, z = 0.0f;
    const bool on = m_voice > 0;
    if (on) {
        const QN::SoundplaneTouch& touch = QN::gSoundplaneData[m_voice - 1];
        // Loaded ahead of the coordinates: the acquire keeps the relaxed loads below from being
        // moved before it.
        const bool active = touch.active.load(std::memory_order_acquire);
        gate = active ? 1.0f : 0.0f;
        x = FiniteOrZero(touch.x.load(std::memory_order_relaxed));
        y = FiniteOrZero(touch.y.load(std::memory_order_relaxed));
        // With the z gate on, z drops to 0 when the touch ends; with it off, the table's last z
        // stays in the mix. A stored z of 0.4 after release gives 0 or 0.4 accordingly. x and y
        // are not gated either way.
        z = active || !m_gateZ ? FiniteOrZero(touch.z.load(std::memory_order_relaxed)) : 0.0f;
    }
    for (int n = 0; n < kOutputCount; ++n) {
        const float* c = m_coefficients[n];
        // Each output is a weighted sum of the sources plus an offset, which is added unscaled.
        // With z = 0.5, c[kZ] = 0.4, c[kOffset] = 0.1 and the other weights 0, the value is 0.5 *
        // 0.4 + 0.1 = 0.3. Voice off feeds 0, still through the smoother, so the offset disappears
        // as well.
        const float value =
            on ? (z * c[kZ] + (y * c[kY] + x * c[kX])) + (gate * c[kGate] + (m_noteValue * c[kNote] + c[kOffset]))
               : 0.0f;
        m_smoothers[n].ProcessConstant(value, outs[n], frames);
    }
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

// Receiving end of the ids queued by SetProperty. Items of another type and unknown command words
// are ignored.
void QndlTidelock::HandleAsynchronousMessageQueueItem(const QN::MessageQueueItem* item) {
    if (!item || item->type != QN::kMessageTypeCommand)
        return;
    switch (item->CommandWord()) {
    case kHalvardCalibrationProperty: m_table.LoadHalvard(); break;
    case kDunnetCalibrationProperty: m_table.LoadDunnet(); break;
    default: break;
    }
}

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const {
    // The smoothing ids form one run that ends just before kGateZ, so a parameter inserted between
    // them would be flagged too.
    const bool flagged = id == kVoiceID || id == kOSCPortOffset ||
                         (id >= static_cast<uint32_t>(kFirstSmoothing) && id < static_cast<uint32_t>(kGateZ));
    return flagged ? 0x200000 : 0;
}

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const int id = static_cast<int>(request.inParamID);
    const bool smoothing = id >= kFirstSmoothing && id < kGateZ;
    if (id != kVoiceID && id != kOSCPortOffset && !smoothing)
        return false;
    const float value = QN::RequestedValue(request, GetParameter(id));
    // Smoothing has its own test for showing as off; voice and port offset do so at exactly 0.
    return QN::OffWhen(request, smoothing ? SmoothingShowsOff(value) : value == 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Properties and state

OSStatus QndlTidelock::GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size,
                                       uint8_t& writable) {
    if (scope == 0) {
        // The calibration table gets the first say on global-scope ids; what neither it nor the
        // ids below claim falls through to the base.
        if (GetCalibrationTablePropertyInfo(id, m_table, size, writable) == kPropertyNoError)
            return kAudioNoError;
        if (IsBuiltInCommand(id) || id == kMIDILearnProperty) {
            size = 1;
            writable = 1;
            return kAudioNoError;
        }
    }
    return QndlTidelockBase::GetPropertyInfo(id, scope, element, size, writable);
}

OSStatus QndlTidelock::GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) {
    if (scope == 0) {
        if (IsBuiltInCommand(id))
            return kAudioUnitErr_InvalidProperty; // write-only
        if (id == kMIDILearnProperty) {
            if (!data)
                return kAudioUnitErr_InvalidParameter;
            *static_cast<uint8_t*>(data) = QndlInstanceTracker::MIDILearnActive() ? 1 : 0;
            return kAudioNoError;
        }
        if (data && GetCalibrationTableProperty(id, m_table, data) == kPropertyNoError)
            return kAudioNoError;
    }
    return QndlTidelockBase::GetProperty(id, scope, element, data);
}

OSStatus QndlTidelock::SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) {
    if (scope != 0)
        return QndlTidelockBase::SetProperty(id, scope, element, data, size);
    if (IsBuiltInCommand(id)) {
        // The table changes at the next block; the name only once that change is on its way.
        if (!m_commandQueue.Write(id))
            return kAudioUnitErr_InvalidParameter;
        const char* name = BuiltInCalibrationName(id);
        // The size counts the terminating NUL, hence the + 1: a six-character name is passed as 7
        // bytes.
        AudioUnitSetProperty(this, kCalibrationNameProperty, 0, 0, name, static_cast<uint32_t>(std::strlen(name) + 1));
        return kAudioNoError;
    }
    switch (id) {
    case kCalibrationNameProperty: m_table.SetName(QN::PropertyString(data, size)); return kAudioNoError;
    case kMIDILearnProperty:
        if (!data || size < 1)
            return kAudioUnitErr_InvalidParameter;
        QndlInstanceTracker::SetMIDILearnActive(*static_cast<const uint8_t*>(data) != 0);
        return kAudioNoError;
    default: return QndlTidelockBase::SetProperty(id, scope, element, data, size);
    }
}

void QndlTidelock::SaveState(ChunkyChunkWriter& writer) { AppendNamedCalibrationTable(writer, m_table); }

void QndlTidelock::RestoreState(const ChunkyChunkReader& reader) {
    // The helper hands the restored name back through this callback, so it takes the same property
    // route as a name set by SetProperty, again with the NUL counted.
    RestoreNamedCalibrationTable(reader, m_table, [this](const std::string& name) {
        AudioUnitSetProperty(this, kCalibrationNameProperty, 0, 0, name.c_str(),
                             static_cast<uint32_t>(name.size() + 1));
    });
}

} // namespace QndlTidelockSoundplane
