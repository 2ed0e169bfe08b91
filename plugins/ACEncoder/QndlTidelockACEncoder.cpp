/*
 * Encodes each channel's signal with its own carrier encoder, for a stereo and a six-channel
 * plug-in that share one class. PreRender turns parameters into encoder settings only when the
 * settings generation has moved, and Render then runs the samples through the encoders. The
 * initialize() without arguments resets the encoders and forgets the settings stamp, so that the
 * settings are made again before audio follows.
 */
#include "plugins/ACEncoder/QndlTidelockACEncoder.h"

#include "runtime/au/ParameterDisplay.h"
#include "runtime/au/ParameterIndex.h"

#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace QndlTidelockACEncoder {

ACEncoderPlugin::ACEncoderPlugin(int channels)
: QndlTidelockBase(channels, channels, false, kOSCPortOffset, 1, qnPresets, TableSize(channels),
                   ACEncoderParameterTable(), -1),
  m_channelCount(channels) {
    // The derived constructor runs initialize().
}

ACEncoderPlugin::~ACEncoderPlugin() = default;

tresult PLUGIN_API ACEncoderPlugin::initialize(FUnknown* context) {
    // Six channels: the 5.1 arrangement (L, R, C, LFE, Ls, Rs).
    return InitializeWithBuses(context, m_channelCount == 6 ? SpeakerArr::k51 : SpeakerArr::kStereo);
}

OSStatus ACEncoderPlugin::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    const int i = static_cast<int>(id);
    // The id is first held to this plug-in's own table, so the stereo plug-in does not answer for
    // a channel it lacks. The remainder then gives the setting's place within a channel's block,
    // whichever channel it is.
    const bool polarity = id < static_cast<uint32_t>(TableSize(m_channelCount)) && i >= kFirstChannelParameter &&
                          (i - kFirstChannelParameter) % kChannelParameterCount == kInputPolarity;
    return AnswerValueStrings(polarity ? &kPolarityNames : nullptr, scope, id, out);
}

void ACEncoderPlugin::initialize() {
    for (ACCarrierEncoder& encoder : m_encoders)
        encoder = ACCarrierEncoder();
    m_settings.Forget();
    QndlTidelockBase::initialize();
}

bool ACEncoderPlugin::PreRender(uint32_t frames) {
    // Leaving here does not renew the stamp, so a pending change is still there for the next
    // block.
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    if (!m_settings.Renew(SettingsGeneration()))
        return true;
    for (int c = 0; c < m_channelCount; ++c) {
        const bool enabled = GetParameter(ChannelParameter(c, kEnable)) != 0.0f;
        const bool unipolar = QN::ParameterIndex(GetParameter(ChannelParameter(c, kInputPolarity)), 0, 1) == kUnipolar;
        m_encoders[c].Set(enabled, unipolar, GetParameter(ChannelParameter(c, kMinOutputLevel)),
                          GetParameter(ChannelParameter(c, kMaxOutputLevel)));
    }
    return true;
}

void ACEncoderPlugin::Render(const float** ins, float** outs, uint32_t frames) {
    for (int c = 0; c < m_channelCount; ++c)
        m_encoders[c].Process(ins[c], outs[c], frames);
}

void ACEncoderPlugin::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

// The flagged id is the one GetParameterStringFromValue answers for; keep the two in step.
uint32_t ACEncoderPlugin::GetParameterInfoFlags(uint32_t id) const { return id == kOSCPortOffset ? 0x200000 : 0; }

bool ACEncoderPlugin::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    return request.inParamID == kOSCPortOffset && QN::OffAtZero(request, GetParameter(kOSCPortOffset));
}

// Called in the most derived constructor, where virtual calls already reach this class's
// overrides.
QndlTidelock::QndlTidelock() : ACEncoderPlugin(2) { initialize(); }

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

} // namespace QndlTidelockACEncoder

namespace QndlTidelockACEncoder6 {

QndlTidelock::QndlTidelock() : ACEncoderPlugin(6) { initialize(); }

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

} // namespace QndlTidelockACEncoder6
