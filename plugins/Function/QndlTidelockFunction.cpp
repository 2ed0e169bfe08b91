/*
 * Passes each channel of a stereo input through its own transfer function and publishes an input
 * and an output marker per channel for the display. PreRender copies the parameters into the
 * functions when the settings generation has moved, and Render applies them without reading
 * parameters, so PreRender must run first. initialize() resets both channels and drops the stamp,
 * which makes the next PreRender read everything again.
 */
#include "plugins/Function/QndlTidelockFunction.h"

#include "runtime/au/ParameterDisplay.h"
#include "runtime/au/ParameterIndex.h"

#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace QndlTidelockFunction {

QndlTidelock::QndlTidelock()
: QndlTidelockBase(2, 2, false, kOSCPortOffset, 1, qnPresets, kParameterCount, astParamInfos, -1) {
    // Needs m_channels and m_settings, which are constructed only after the base, so the base
    // constructor could not do this.
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    return InitializeWithBuses(context, SpeakerArr::kStereo);
}

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    return AnswerValueStrings(id == kFunctionL || id == kFunctionR ? &kFunctionNames : nullptr, scope, id, out);
}

void QndlTidelock::initialize() {
    for (Channel& channel : m_channels)
        channel = Channel();
    m_settings.Forget();
    QndlTidelockBase::initialize();
}

bool QndlTidelock::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    // Unchanged settings still return true: the block is rendered with the functions already made.
    if (!m_settings.Renew(SettingsGeneration()))
        return true;
    for (int c = 0; c < 2; ++c) {
        // 0 for the left channel and 6 for the right, so Input Scale R is found at 3 + 6 = 9.
        const int base = c * kChannelStride;
        TransferFunction& f = m_channels[c].function;
        f.enabled = GetParameter(base + kEnableL) != 0.0f;
        // A disabled channel keeps its older shape, scales and offsets. Switching it on moves the
        // generation, and they are read afresh before use.
        if (!f.enabled)
            continue;
        f.shape = QN::ParameterIndex(GetParameter(base + kFunctionL), kTransferLinear, kTransferAbsolute);
        f.inputScale = GetParameter(base + kInputScaleL);
        f.inputOffset = GetParameter(base + kInputOffsetL);
        f.outputScale = GetParameter(base + kOutputScaleL);
        f.outputOffset = GetParameter(base + kOutputOffsetL);
    }
    return true;
}

void QndlTidelock::Render(const float** ins, float** outs, uint32_t frames) {
    for (int c = 0; c < 2; ++c) {
        Channel& channel = m_channels[c];
        // The markers are passed in the channel's own fields, then copied to the display data with
        // relaxed stores.
        channel.function.Process(ins[c], outs[c], frames, channel.inputMarker, channel.outputMarker);
        QN::StoreRelaxed(m_dataToGui.markerX[c], channel.inputMarker);
        QN::StoreRelaxed(m_dataToGui.markerY[c], channel.outputMarker);
    }
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const { return id == kOSCPortOffset ? 0x200000 : 0; }

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    // The id test comes first, so other parameters return false without their request being
    // touched.
    return request.inParamID == kOSCPortOffset && QN::OffAtZero(request, GetParameter(kOSCPortOffset));
}

} // namespace QndlTidelockFunction
