/*
 * Runs two carrier channels that share one filter design and one set of loop coefficients. When
 * the settings generation moves, PreRender rewrites each channel's settings, then remakes the
 * filter or the loop only if its own inputs differ from those last used. Render processes both
 * channels in a single call.
 */
#include "plugins/CVInput/QndlTidelockCVInput.h"

#include "runtime/au/ParameterDisplay.h"
#include "runtime/au/ParameterIndex.h"

#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace QndlTidelockCVInput {

QndlTidelock::QndlTidelock()
: QndlTidelockBase(2, 2, false, kOSCPortOffset, 1, qnPresets, kParameterCount, astParamInfos, -1) {
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    return InitializeWithBuses(context, SpeakerArr::kStereo);
}

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    return AnswerValueStrings(id == kModeL || id == kModeR ? &kModeNames : nullptr, scope, id, out);
}

void QndlTidelock::initialize() {
    m_filter = OrrinFilter();
    // Without this, a frequency equal to the last one would skip Design and leave the new filter
    // undesigned.
    m_designed = false;
    m_designedFreq = 0.0f;
    m_loop = QndlTidelockGlobals::PhaseLockedLoop();
    for (CarrierChannel& channel : m_channels) {
        channel.Bind(&m_filter, &m_loop);
        channel.Reset();
    }
    m_settings.Forget();
    QndlTidelockBase::initialize();
}

float QndlTidelock::FilterFreqDesigned(float value) {
    float lowest = 0.0f;
    float highest = 0.0f;
    QndlTidelockGlobals::FilterCutoffRange(kOrrinFilterOrder, lowest, highest);
    // The default 0.117 passes unchanged, 0.05 becomes 0.068, and 1 becomes the highest cut-off.
    if (!(value >= kLowestFilterFreq))
        return kLowestFilterFreq; // also NaN
    return value < highest ? value : highest;
}

bool QndlTidelock::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    if (!m_settings.Renew(SettingsGeneration()))
        return true;

    const float sampleRate = static_cast<float>(processSetup.sampleRate);
    for (int c = 0; c < 2; ++c) {
        const int base = c * kChannelStride;
        CarrierChannel& channel = m_channels[c];
        const int32_t mode = QN::ParameterIndex(GetParameter(base + kModeL), kCarrierDecoder, kOrrinDecoder);
        channel.SetMode(mode);
        // Only the settings this mode uses are written; the others keep their last values until a
        // mode that needs them is chosen.
        if (mode == kCarrierGenerator) {
            const float level = GetParameter(base + kLevelL);
            // Cubing gives fine control at the low end: a level of 0.5 becomes a gain of 0.125.
            channel.generatorLevel = level * level * level;
        } else {
            channel.scale = GetParameter(base + kScaleL);
            channel.bipolar = GetParameter(base + kBipolarL) != 0.0f;
            channel.orrinOffset = GetParameter(c == 0 ? kOrrinOffsetL : kOrrinOffsetR);
            // Scale 1 with the default offset 0.5 becomes 2. An offset of 0 leaves the scale
            // alone, which avoids a division by zero.
            if (mode == kOrrinDecoder && channel.orrinOffset > 0.0f)
                channel.scale = channel.scale / channel.orrinOffset;
        }
        // In the Orrin decoder a lag of at least "Orrin Force Smooth" whenever the setting is no
        // slew: the lesser of the two settings in samples, which is the lesser setting in ms
        // times the same factor.
        float smoothing = GetParameter(base + kSmoothingL);
        // With the force at -0.5, a smoothing of 0 becomes -0.5 and one of -3 stays -3. Positive
        // smoothing is not touched.
        if (mode == kOrrinDecoder && smoothing * (sampleRate * 0.001f) <= 0.0f) {
            const float force = GetParameter(kOrrinForceSmooth);
            smoothing = force < smoothing ? force : smoothing;
        }
        channel.smoother.Update(smoothing, sampleRate);
    }

    const float freq = FilterFreqDesigned(GetParameter(kOrrinFilterFreq));
    if (!m_designed || freq != m_designedFreq) {
        m_filter.Design(0.0f, freq);
        m_designedFreq = freq;
        m_designed = true;
    }

    const float centre = GetParameter(kOrrinCentre);
    // Both settings run from 1 to 1000 but differ in unit: the default 100 gives 1e-5 for tau1 and
    // 0.1 for tau2.
    const float tau1 = GetParameter(kOrrinTau1) * 1e-7f;
    const float tau2 = GetParameter(kOrrinTau2) * 0.001f;
    // Exact comparison is enough, as unchanged settings go through the same arithmetic to the same
    // values. Both channels restart together because they share the coefficients, and only when
    // computeCoeffs returns true.
    if (sampleRate != m_loop.sampleRate || centre != m_loop.centreHz || tau1 != m_loop.tau1 || tau2 != m_loop.tau2) {
        if (m_loop.computeCoeffs(sampleRate, centre, tau1, tau2))
            for (CarrierChannel& channel : m_channels)
                channel.RestartLoop();
    }
    return true;
}

void QndlTidelock::Render(const float** ins, float** outs, uint32_t frames) {
    CarrierChannel::ProcessPair(m_channels[0], ins[0], outs[0], m_channels[1], ins[1], outs[1], frames);
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const {
    return id == kOSCPortOffset || id == kSmoothingL || id == kSmoothingR ? 0x200000 : 0;
}

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const uint32_t id = request.inParamID;
    if (id == kOSCPortOffset)
        return QN::OffAtZero(request, GetParameter(kOSCPortOffset));
    // The port offset reads "Off" at zero, while SmoothingShowsOff decides which smoothing values
    // do. The ids handled here match those flagged in GetParameterInfoFlags.
    if (id != kSmoothingL && id != kSmoothingR)
        return false;
    return QN::OffWhen(request, SmoothingShowsOff(QN::RequestedValue(request, GetParameter(static_cast<int>(id)))));
}

} // namespace QndlTidelockCVInput
