#include "plugins/DC/QndlTidelockDC.h"

#include "plugins/dsp/FiniteSample.h"
#include "runtime/au/ParameterDisplay.h"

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
    return InitializeWithBuses(context, SpeakerArr::kStereo);
}

void QndlTidelock::initialize() {
    for (Channel& channel : m_channels)
        channel = Channel();
    m_setUp = false;
    QndlTidelockBase::initialize();
}

bool QndlTidelock::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    // Read before the parameters: a change that lands while they are read moves the generation
    // again, and the next block makes everything anew.
    const uint32_t generation = SettingsGeneration();
    if (m_setUp && generation == m_setUpGeneration)
        return true;
    m_setUpGeneration = generation;
    m_setUp = true;
    const float sampleRate = static_cast<float>(processSetup.sampleRate);
    for (int c = 0; c < 2; ++c) {
        const int base = c * kChannelStride;
        Channel& channel = m_channels[c];
        channel.mix.level = (GetParameter(base + kOutputPositiveL) + GetParameter(base + kOutputSymmetricL)) *
                            GetParameter(base + kMultiplierL);
        channel.mix.inputAdd = GetParameter(base + kInputAddL);
        channel.mix.inputMultiply = GetParameter(base + kInputMultiplyL);
        channel.smoother.Update(GetParameter(c == 0 ? kSmoothingL : kSmoothingR), sampleRate);
    }
    return true;
}

// Bad input samples read as 0; with |x| held at kSampleLimit the kernel stays finite, as
// |out| <= 5 |x| + 4 over the parameter ranges (the smoother holds it at kSampleLimit in turn).
// The kernel feeds the smoother sample by sample, so each output is written once.
void QndlTidelock::Render(const float** ins, float** outs, uint32_t frames) {
    if (frames == 0)
        return;
    // First what needs no per-sample kernel: a channel that ignores its input, or the leading run
    // of a held (silent, constant) input, which settles and then fills.
    uint32_t done[2];
    for (int c = 0; c < 2; ++c) {
        Channel& channel = m_channels[c];
        if (channel.mix.IgnoresInput()) {
            channel.smoother.ProcessConstant(channel.mix.level, outs[c], frames);
            done[c] = frames;
        } else {
            done[c] = channel.smoother.ProcessHeldRun(ins[c], channel.mix(BoundedSample(ins[c][0])), outs[c], frames);
        }
    }
    auto raw = [](const DCMix& mix, const float* in) {
        return [mix, in](uint32_t i) { return mix(BoundedSample(in[i])); };
    };
    const uint32_t start = done[0];
    if (start == done[1] && start < frames) {
        OutputSmoother::ProcessPair(m_channels[0].smoother, raw(m_channels[0].mix, ins[0] + start), outs[0] + start,
                                    m_channels[1].smoother, raw(m_channels[1].mix, ins[1] + start), outs[1] + start,
                                    frames - start);
        return;
    }
    for (int c = 0; c < 2; ++c) {
        Channel& channel = m_channels[c];
        channel.smoother.ProcessFrom(raw(channel.mix, ins[c] + done[c]), outs[c] + done[c], frames - done[c]);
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
    const float value = QN::RequestedValue(request, GetParameter(id));
    return QN::OffWhen(request, id == kOSCPortOffset ? value == 0.0f : SmoothingShowsOff(value));
}

} // namespace QndlTidelockDC
