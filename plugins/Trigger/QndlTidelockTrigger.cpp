/*
 * Makes a mono control signal from MIDI notes or from an input that crosses a threshold: a
 * trigger, an envelope, a velocity level or a gate, scaled between a minimum and a maximum
 * voltage. Notes and crossings meet in DoStartNote and DoStopNote, which set the gate, velocity,
 * trigger countdown and envelope; RenderRun turns that state into samples and passes them through
 * the smoother. Settings are cached by ReadSettings, which has to run before notes are handled,
 * since they use the cached note, trigger length and envelope values.
 */
#include "plugins/Trigger/QndlTidelockTrigger.h"

#include "plugins/dsp/EnvelopeParameters.h"
#include "plugins/dsp/FiniteSample.h"
#include "runtime/au/ParameterDisplay.h"
#include "runtime/au/ParameterIndex.h"

#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace QndlTidelockGlobals;

namespace QndlTidelockTrigger {

QndlTidelock::QndlTidelock(bool instrument)
: QndlTidelockBase(instrument ? 0 : 1, 1, instrument, kOSCPortOffset, 1, qnPresets, kParameterCount, astParamInfos,
                   -1) {
    // Calls the overload without arguments, which resets the playing state; the buses are added
    // later, when the host calls the one that takes a context.
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(false); }
FUnknown* QndlTidelock::createInstanceVsti(void*) { return QndlTidelockBase::Create<QndlTidelock>(true); }

// Buses are added only once the base class has succeeded. The instrument form gets no audio input,
// in line with the input count given to the base constructor.
tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    const tresult result = QndlTidelockBase::initialize(context);
    if (result != kResultOk)
        return result;
    addEventInput(STR16("MIDI in"), 16);
    if (!IsInstrument())
        addAudioInput(STR16("Input"), SpeakerArr::kMono);
    addAudioOutput(STR16("Output"), SpeakerArr::kMono);
    return result;
}

void QndlTidelock::initialize() {
    m_envelope.Reset();
    m_smoother = OutputSmoother();
    m_gateOpen = false;
    m_velocity = 0.0f;
    m_triggerRemaining = 0;
    // Makes the next ReadSettings load the parameters afresh.
    m_settingsStamp.Forget();
    QndlTidelockBase::initialize();
}

// A rate of 0, a NaN or an absurdly large value falls back to 44100, so later sums can rely on a
// positive, finite rate.
float QndlTidelock::SampleRate() const {
    const double rate = processSetup.sampleRate;
    return rate > 0.0 && rate < 1.0e7 ? static_cast<float>(rate) : 44100.0f;
}

void QndlTidelock::ReadSettings() {
    // The generation is taken before the reads: a change during them is seen next time.
    const bool settingsChanged = m_settingsStamp.Renew(SettingsGeneration());
    const float rate = SampleRate();
    // The rate counts as a change too, because the trigger length in samples and the smoother
    // depend on it.
    if (!settingsChanged && rate == m_sampleRate)
        return;
    m_sampleRate = rate;
    m_minVoltage = QN::ParameterWithin(GetParameter(kMinVoltage), -1.0f, 1.0f);
    m_maxVoltage = QN::ParameterWithin(GetParameter(kMaxVoltage), -1.0f, 1.0f);
    m_outputMode = QN::ParameterIndex(GetParameter(kOutputMode), 0, 3);
    // The override works in gate mode only; in the other modes its switch is ignored.
    m_overrideActive = m_outputMode == kModeGate && QN::ParameterIndex(GetParameter(kOverrideGate), 0, 1) != 0;
    // The "Gate" value runs from minimum to maximum: with -1 and 1, a value of 0.25 gives 2 x 0.25
    // - 1 = -0.5.
    m_overrideValue =
        (m_maxVoltage - m_minVoltage) * QN::ParameterWithin(GetParameter(kGate), 0.0f, 1.0f) + m_minVoltage;
    // Milliseconds to samples: 5 ms at 48000 Hz is 240. The floor of one sample keeps a length of
    // 0 visible as a pulse.
    const float samples = QN::ParameterWithin(GetParameter(kTriggerLength), 0.0f, 100.0f) * rate * 0.001f;
    m_triggerSamples = samples >= 1.0f ? static_cast<uint32_t>(samples) : 1u;
    m_cvTriggerEnabled = QN::ParameterIndex(GetParameter(kCVTriggerEnable), 0, 1) != 0;
    // The threshold is used only while the input trigger is on, so an old value left here
    // otherwise does no harm.
    if (m_cvTriggerEnabled)
        m_cvThreshold = QN::ParameterWithin(GetParameter(kCVTriggerThreshold), -1.0f, 1.0f);
    m_anyNote = QN::ParameterIndex(GetParameter(kAnyNote), 0, 1) != 0;
    m_triggerNote = QN::ParameterIndex(GetParameter(kTriggerNote), 0, 127);
    m_envelopeParameters =
        ReadEnvelopeParameters(kTriggerEnvelopeLayout, 0, [this](int id) { return GetParameter(id); });
    m_smoother.Update(GetParameter(kSmoothing), rate);
}

// Runs before each slice, so a parameter changed partway through a block takes effect at the next
// slice. The envelope marker is published for the display on the way.
void QndlTidelock::DoPrecomps(uint32_t) {
    ReadSettings();
    m_envelope.Precompute(m_envelopeParameters);
    const EnvelopeMarker marker = m_envelope.Marker(m_envelopeParameters, m_sampleRate);
    QN::StoreRelaxed(m_dataToGui.envelopeMarkers[0], QN::DataToGuiPoint{marker.x, marker.y});
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

// ---------------------------------------------------------------------------------------------
// Notes

void QndlTidelock::DoStartNote(int note, float velocity) {
    // The note is clamped before the comparison, as m_triggerNote lies within 0..127.
    const int clamped = note < 0 ? 0 : note > 127 ? 127 : note;
    if (clamped != m_triggerNote && !m_anyNote)
        return;
    // A note that arrives while the gate is open starts over: new velocity, full trigger length
    // and a fresh envelope start.
    m_velocity = velocity;
    m_gateOpen = true;
    m_triggerRemaining = m_triggerSamples;
    StartNoteTriggerEnvs(&m_envelope, &m_envelopeParameters, 1, velocity, m_sampleRate);
}

void QndlTidelock::DoStopNote(int note, float) {
    if (note != m_triggerNote && !m_anyNote)
        return;
    // The velocity and the trigger countdown are left alone: velocity mode keeps its level after
    // the note ends, and a short note still gives a full-length trigger. Held notes are not
    // counted, so with "Any Note" on, the first note-off closes the gate.
    m_gateOpen = false;
    TriggerEnvRelease(&m_envelope, &m_envelopeParameters, 1, m_sampleRate);
}

// Drops the envelope at once, with no release stage.
void QndlTidelock::SilenceEnvelope() {
    m_gateOpen = false;
    m_envelope.Reset();
}

void QndlTidelock::HandleMessageQueueItemPlayback(const QN::MessageQueueItem* item) {
    if (!item || item->type != QN::kMessageTypeMIDI)
        return;
    // The channel bits are masked off, so notes on all 16 channels are treated alike.
    const int status = item->status & 0xF0;
    const int data1 = item->data1;
    const int data2 = item->data2 & 0x7F;
    const float velocity = static_cast<float>(data2) / 127.0f;
    // In MIDI a note-on with velocity 0 is a note-off, so it goes to the branch below.
    if (status == 0x90 && data2 > 0) {
        DoStartNote(data1, velocity);
    } else if (status == 0x80 || status == 0x90) {
        DoStopNote(data1, velocity);
    } else if (status == 0xB0 && data1 == 123) {
        // Controller 123, all notes off, lets the envelope release, but only from an open gate, so
        // that a release already under way is not started again. Controller 120, all sound off,
        // cuts it instead.
        if (m_gateOpen)
            TriggerEnvRelease(&m_envelope, &m_envelopeParameters, 1, m_sampleRate);
        m_gateOpen = false;
    } else if (status == 0xB0 && data1 == 120) {
        SilenceEnvelope();
    }
}

void QndlTidelock::HandleAsynchronousMessageQueueItem(const QN::MessageQueueItem* item) {
    if (!item)
        return;
    if (item->type == QN::kMessageTypeMIDI) {
        // Such a message can come before any block has been rendered, and the note handling needs
        // current settings.
        ReadSettings();
        HandleMessageQueueItemPlayback(item);
    } else if (item->type == QN::kMessageTypeCommand && item->CommandWord() == kResetProperty) {
        SilenceEnvelope();
    }
}

// ---------------------------------------------------------------------------------------------
// Rendering

void QndlTidelock::ProcessMessagesAndRender(const float** ins, float** outs, uint32_t frames) {
    // A message may come before the first slice, so the settings have to be fresh before the walk
    // begins.
    ReadSettings();
    WalkSlices(
        ins, outs, frames,
        [this](const float** spanIns, float** spanOuts, uint32_t length, bool) {
            DoPrecomps(length);
            RenderSlice(spanIns[0], spanOuts[0], length);
        },
        [this](const QN::MessageQueueItem* item) {
            m_luaMIDIHelper.HandleMessageQueueItem(item);
            HandleMessageQueueItemPlayback(item);
        });
}

// Splits the slice wherever the input crosses the threshold. With the gate closed, a threshold of
// 0.1 and samples 0, 0, 0.5, 0.5, 0, two samples are rendered closed, a note starts, two are
// rendered open, the note stops and the last is rendered closed.
void QndlTidelock::RenderSlice(const float* in, float* out, uint32_t frames) {
    if (!m_cvTriggerEnabled) {
        RenderRun(out, frames);
        return;
    }
    // No hysteresis: every crossing switches the gate. Only samples already read are written, so
    // the input and output may share a buffer.
    const float threshold = m_cvThreshold;
    uint32_t start = 0;
    uint32_t i = 0;
    while (i < frames) {
        const bool open = m_gateOpen;
        // Skips samples that agree with the gate. A gate opened by MIDI over a quiet input
        // disagrees at the first sample and is closed there.
        while (i < frames && (BoundedSample(in[i]) > threshold) == open)
            ++i;
        if (i == frames)
            break;
        // The samples before the crossing are rendered with the old state, so this has to come
        // before the note changes it. The run may be empty.
        RenderRun(out + start, i - start);
        start = i;
        // m_triggerNote passes the filter in both note methods, so the gate is sure to flip. The
        // scan relies on that to get past sample i.
        if (open)
            DoStopNote(m_triggerNote, 1.0f);
        else
            DoStartNote(m_triggerNote, 1.0f);
    }
    RenderRun(out + start, frames - start);
}

void QndlTidelock::RenderRun(float* out, uint32_t frames) {
    if (frames == 0)
        return;
    // Negative when the minimum is above the maximum, which turns the envelope and velocity upside
    // down.
    const float span = m_maxVoltage - m_minVoltage;
    if (m_overrideActive) {
        m_smoother.ProcessConstant(m_overrideValue, out, frames);
        return;
    }
    switch (m_outputMode) {
    case kModeTrigger: {
        // The countdown carries over between runs: 240 samples over runs of 100 give 100 high, 100
        // high, then 40 high and 60 low.
        const uint32_t high = m_triggerRemaining < frames ? m_triggerRemaining : frames;
        m_smoother.ProcessConstant(m_maxVoltage, out, high);
        m_smoother.ProcessConstant(m_minVoltage, out + high, frames - high);
        m_triggerRemaining -= high;
        break;
    }
    case kModeEnvelope:
        // A level that does not move is scaled once; otherwise the envelope is written to out and
        // scaled in place before smoothing.
        if (m_envelope.HoldsLevel()) {
            m_smoother.ProcessConstant(m_envelope.Level() * span + m_minVoltage, out, frames);
        } else {
            m_envelope.Render(out, frames);
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = out[i] * span + m_minVoltage;
            m_smoother.Process(out, frames);
        }
        break;
    case kModeVelocity: m_smoother.ProcessConstant(span * m_velocity + m_minVoltage, out, frames); break;
    default: m_smoother.ProcessConstant(m_gateOpen ? m_maxVoltage : m_minVoltage, out, frames); break;
    }
}

// ---------------------------------------------------------------------------------------------
// Properties and displays

OSStatus QndlTidelock::GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size,
                                       uint8_t& writable) {
    if (scope == 0 && id == kEnvelopeLayoutProperty) {
        size = kEnvelopeLayoutPropertySize;
        writable = 0;
        return kAudioNoError;
    }
    if (scope == 0 && id == kResetProperty) {
        size = 1;
        writable = 1;
        return kAudioNoError;
    }
    return QndlTidelockBase::GetPropertyInfo(id, scope, element, size, writable);
}

OSStatus QndlTidelock::GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) {
    if (scope == 0 && id == kEnvelopeLayoutProperty) {
        if (!data)
            return kAudioUnitErr_InvalidProperty;
        WriteEnvelopeLayoutProperty(kTriggerEnvelopeLayout, data);
        return kAudioNoError;
    }
    return QndlTidelockBase::GetProperty(id, scope, element, data);
}

OSStatus QndlTidelock::SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) {
    // The reset is queued, not carried out here, and is acted on when the command reaches the
    // message handler. The data passed in is not looked at: setting the property is the command.
    if (scope == 0 && id == kResetProperty) {
        // A full queue drops the command: the caller learns that the reset did not happen.
        return m_commandQueue.Write(kResetProperty) ? kAudioNoError : kAudioUnitErr_InvalidParameter;
    }
    return QndlTidelockBase::SetProperty(id, scope, element, data, size);
}

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    // The id is checked against the count before the cast, so an unknown one gets no names.
    const QN::ValueStrings* names = id < kParameterCount ? ParameterValueNames(static_cast<int>(id)) : nullptr;
    return AnswerValueStrings(names, scope, id, out);
}

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const {
    // These are the same two parameters whose text GetParameterStringFromValue supplies; keep both
    // lists in step.
    return id == kOSCPortOffset || id == kSmoothing ? 0x200000 : 0;
}

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const int id = static_cast<int>(request.inParamID);
    if (id != kOSCPortOffset && id != kSmoothing)
        return false;
    const float value = QN::RequestedValue(request, GetParameter(id));
    // The port offset reads "Off" only at exactly 0, while smoothing has a test of its own.
    return QN::OffWhen(request, id == kOSCPortOffset ? value == 0.0f : SmoothingShowsOff(value));
}

} // namespace QndlTidelockTrigger
