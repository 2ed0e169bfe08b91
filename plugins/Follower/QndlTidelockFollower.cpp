/*
 * Turns the parameters into FollowerSettings and runs each slice through the pitch and envelope
 * follower, then through one smoother per output. PreRender rebuilds the settings only when their
 * generation has moved, and Render uses them as they stand, so PreRender has to come first. Render
 * also leaves slowed readings in m_dataToGui for the displays. The calibration table is shared
 * between rendering, the property calls and the saved state.
 */
#include "plugins/Follower/QndlTidelockFollower.h"

#include "plugins/dsp/CalibrationChunks.h"
#include "plugins/dsp/CalibrationProperties.h"
#include "plugins/dsp/ClampedInteger.h"
#include "runtime/au/ParameterDisplay.h"
#include "runtime/au/PropertyChannel.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace QndlTidelockGlobals;

namespace QndlTidelockFollower {

QndlTidelock::QndlTidelock()
: QndlTidelockBase(2, 2, false, kOSCPortOffset, 1, qnPresets, kParameterCount, astParamInfos, -1) {
    // Called here because m_follower, m_table and the other members do not exist yet while the
    // base constructor runs.
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    return InitializeWithBuses(context, SpeakerArr::kStereo);
}

void QndlTidelock::initialize() {
    m_follower.Reset();
    for (OutputSmoother& smoother : m_smoothers)
        smoother = OutputSmoother();
    m_table.Initialise();
    // The smoothers above are back to their defaults and get their times only in ReadSettings, so
    // the stamp is dropped to make the next PreRender call it.
    m_settingsStamp.Forget();
    QndlTidelockBase::initialize();
}

void QndlTidelock::OnMaxSliceChange(uint32_t maxFrames) {
    QndlTidelockBase::OnMaxSliceChange(maxFrames);
    // Holds at least one sample, so data() has real storage even for a maximum of 0. Render passes
    // this buffer on without checking its size, so a slice must not be longer than maxFrames.
    m_filtered.assign(maxFrames > 0 ? maxFrames : 1, 0.0f);
}

void QndlTidelock::ReadSettings(float sampleRate) {
    FollowerSettings& s = m_settings;
    // A rate of zero or below is replaced by 48000, because Render divides by this value for the
    // display decay.
    s.sampleRate = sampleRate > 0.0f ? sampleRate : 48000.0f;
    FollowerSettings::FilterCoefficients(GetParameter(kLowpassCutoff), s.sampleRate, s.lowpassF, s.lowpassQ);
    FollowerSettings::FilterCoefficients(GetParameter(kHighpassCutoff), s.sampleRate, s.highpassF, s.highpassQ);
    s.attack = FollowerSettings::EnvelopeCoefficient(GetParameter(kEnvAttack), s.sampleRate);
    s.release = FollowerSettings::EnvelopeCoefficient(GetParameter(kEnvRelease), s.sampleRate);
    // Decibels to a linear factor, 0.05 being 1/20: the default 12 dB gives about 3.98, and 0 dB
    // gives 1.
    s.gain = std::pow(10.0f, GetParameter(kEnvGain) * 0.05f);
    s.gate = GetParameter(kEnvGate);
    // The fraction is dropped and the result held within the choices, so an automated value of 1.9
    // counts as 1. The pitch and scale modes are read the same way.
    s.source = TruncateClamped(GetParameter(kInputSource), kFollowerBoth, kFollowerRight);
    s.window = FollowerSettings::Window(s.sampleRate);
    s.pitchMode = TruncateClamped(GetParameter(kPitchMode), kFollowerVoltsPerOctave, kFollowerCalibrated);
    s.voltsPerOctave = GetParameter(kVoltsPerOctave);
    // The floor repeats the table's minimum, as does the 1 for the manual scale below, so neither
    // value can reach zero.
    s.hzPerVolt = std::max(GetParameter(kHzPerVolt), 10.0f);
    s.scaleMode = TruncateClamped(GetParameter(kVScaleMode), kFollowerManualScale, kFollowerDunnetScale);
    s.manualScale = std::max(GetParameter(kManualVScale), 1.0f);
    // A note number with a fraction, cents being hundredths of a semitone: coarse 48 with fine -50
    // gives 47.5.
    s.zeroNote = GetParameter(kZeroVCoarse) + GetParameter(kZeroVFine) * 0.01f;
    s.pitchGain[0] = GetParameter(kOutputPitchL);
    s.pitchGain[1] = GetParameter(kOutputPitchR);
    s.envGain[0] = GetParameter(kOutputEnvL);
    s.envGain[1] = GetParameter(kOutputEnvR);
    m_smoothers[0].Update(GetParameter(kSmoothingL), sampleRate);
    m_smoothers[1].Update(GetParameter(kSmoothingR), sampleRate);
}

bool QndlTidelock::PreRender(uint32_t frames) {
    // Leaving before the stamp is renewed keeps a pending settings change for a later block.
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    if (m_settingsStamp.Renew(SettingsGeneration())) {
        ReadSettings(static_cast<float>(processSetup.sampleRate));
    }
    return true;
}

void QndlTidelock::Render(const float** ins, float** outs, uint32_t frames) {
    if (frames == 0)
        return;
    // Both outputs are written here first; each smoother then works in place on its own output.
    m_follower.Process(ins[0], ins[1], m_filtered.data(), outs[0], outs[1], frames, m_settings, m_table);
    m_smoothers[0].Process(outs[0], frames);
    m_smoothers[1].Process(outs[1], frames);

    // The displays' values move towards their sources with a time constant of 30 ms.
    const float k = std::exp(-static_cast<float>(frames) / (0.03f * m_settings.sampleRate));
    // The load and the store are separate steps, which is enough only as long as nothing else
    // writes these fields.
    auto follow = [k](float& field, float source) {
        QN::StoreRelaxed(field, (QN::LoadRelaxed(field) - source) * k + source);
    };
    follow(m_dataToGui.followerFrequency, m_follower.Frequency());
    follow(m_dataToGui.followerPitchValue, m_follower.PitchValue());
    follow(m_dataToGui.followerOutputValue, m_follower.OutputValue());
    follow(m_dataToGui.followerEnvelopeOutput, m_follower.EnvelopeOutput());
    follow(m_dataToGui.followerEnvelope, m_follower.Level());
    QN::StoreRelaxed(m_dataToGui.followerNoPitch, static_cast<uint8_t>(m_follower.NoPitch() ? 1 : 0));
    float note = 0.0f, value = 0.0f;
    // Without a new marker the last point stays on display. Note and value are stored together as
    // one point, so they belong to the same reading.
    if (m_follower.Marker(note, value))
        QN::StoreRelaxed(m_dataToGui.calibrationMarker, QN::DataToGuiPoint{note, value});
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    // Null stands for a parameter without named values; AnswerValueStrings gets it along with the
    // scope.
    const QN::ValueStrings* names = id == kInputSource  ? &kInputSourceStrings
                                    : id == kPitchMode  ? &kPitchModeStrings
                                    : id == kVScaleMode ? &kVScaleModeStrings
                                                        : nullptr;
    return AnswerValueStrings(names, scope, id, out);
}

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const {
    // Covers ids 11 to 13, the same three parameters that GetParameterStringFromValue can show as
    // "Off"; the two lists have to agree.
    return id >= kSmoothingL && id <= kOSCPortOffset ? 0x200000 : 0;
}

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const int id = static_cast<int>(request.inParamID);
    if (id != kOSCPortOffset && id != kSmoothingL && id != kSmoothingR)
        return false;
    // A request can bring its own value or ask about the present one, so the current parameter
    // value is handed over as well.
    const float value = QN::RequestedValue(request, GetParameter(id));
    return QN::OffWhen(request, id == kOSCPortOffset ? value == 0.0f : SmoothingShowsOff(value));
}

// ---------------------------------------------------------------------------------------------
// Properties and state

OSStatus QndlTidelock::GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size,
                                       uint8_t& writable) {
    // The calibration lookup answers only for its own ids on scope 0; any other result falls
    // through to the base.
    if (scope == 0 && GetCalibrationTablePropertyInfo(id, m_table, size, writable) == kPropertyNoError)
        return kAudioNoError;
    return QndlTidelockBase::GetPropertyInfo(id, scope, element, size, writable);
}

OSStatus QndlTidelock::GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) {
    // A null data pointer skips the calibration lookup and leaves the answer to the base.
    if (scope == 0 && data && GetCalibrationTableProperty(id, m_table, data) == kPropertyNoError)
        return kAudioNoError;
    return QndlTidelockBase::GetProperty(id, scope, element, data);
}

OSStatus QndlTidelock::SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) {
    if (scope == 0 && id == kCalibrationNameProperty) {
        m_table.SetName(QN::PropertyString(data, size));
        return kAudioNoError;
    }
    return QndlTidelockBase::SetProperty(id, scope, element, data, size);
}

void QndlTidelock::SaveState(ChunkyChunkWriter& writer) { AppendNamedCalibrationTable(writer, m_table); }

void QndlTidelock::RestoreState(const ChunkyChunkReader& reader) {
    RestoreNamedCalibrationTable(reader, m_table, [this](const std::string& name) {
        // The restored name takes the same route as a name set from outside, arriving as property
        // data. The + 1 includes the terminating zero in the size.
        AudioUnitSetProperty(this, kCalibrationNameProperty, 0, 0, name.c_str(),
                             static_cast<uint32_t>(name.size() + 1));
    });
}

} // namespace QndlTidelockFollower
