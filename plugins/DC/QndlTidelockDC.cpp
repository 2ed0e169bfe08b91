#include "plugins/DC/QndlTidelockDC.h"

#include "plugins/dsp/FiniteSample.h"

#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace QndlTidelockDC {

QndlTidelock::QndlTidelock()
: QndlTidelockBase(2, 2, false, kOSCPortOffset, 1, qnPresets, kParameterCount, astParamInfos, -1) {
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    const tresult result = QndlTidelockBase::initialize(context);
    if (result != kResultOk)
        return result;
    addEventInput(STR16("MIDI in"), 16);
    addAudioInput(STR16("Input"), SpeakerArr::kStereo);
    addAudioOutput(STR16("Output"), SpeakerArr::kStereo);
    return result;
}

void QndlTidelock::initialize() {
    for (Channel& channel : m_channels)
        channel = Channel();
    QndlTidelockBase::initialize();
}

bool QndlTidelock::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    const float sampleRate = static_cast<float>(processSetup.sampleRate);
    for (int c = 0; c < 2; ++c) {
        const int base = c * kChannelStride;
        Channel& channel = m_channels[c];
        channel.level = (GetParameter(base + kOutputPositiveL) + GetParameter(base + kOutputSymmetricL)) *
                        GetParameter(base + kMultiplierL);
        channel.inputAdd = GetParameter(base + kInputAddL);
        channel.inputMultiply = GetParameter(base + kInputMultiplyL);
        channel.smoother.Update(GetParameter(c == 0 ? kSmoothingL : kSmoothingR), sampleRate);
    }
    return true;
}

void QndlTidelock::Render(const float** ins, float** outs, uint32_t frames) {
    for (int c = 0; c < 2; ++c) {
        Channel& channel = m_channels[c];
        const float* in = ins[c];
        float* out = outs[c];
        const float add = channel.inputAdd;
        const float multiply = channel.inputMultiply;
        const float level = channel.level;
        // Bad input samples read as 0; with |x| held at kSampleLimit the kernel stays finite, as
        // |out| <= 5 |x| + 4 over the parameter ranges.
        for (uint32_t i = 0; i < frames; ++i) {
            const float x = BoundedSample(in[i]);
            out[i] = x * add + level * ((1.0f - multiply) + x * multiply);
        }
        channel.smoother.Process(out, frames);
    }
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const {
    return id >= kOSCPortOffset && id <= kSmoothingR ? 0x200000 : 0;
}

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const int id = static_cast<int>(request.inParamID);
    if (id != kOSCPortOffset && id != kSmoothingL && id != kSmoothingR)
        return false;
    const float value = request.inValue ? *request.inValue : GetParameter(id);
    const bool off = id == kOSCPortOffset ? value == 0.0f : SmoothingShowsOff(value);
    if (off)
        request.outString = "Off";
    return true;
}

} // namespace QndlTidelockDC
