#include "plugins/DunnetCombiner/QndlTidelockDunnetCombiner.h"

#include "plugins/expander/CvCode.h"
#include "plugins/expander/ExpanderWord.h"

#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace QndlTidelockExpander;

namespace QndlTidelockDunnetCombiner {

namespace {

// An indexed or boolean plain value as an index in lowest..highest (NaN as lowest).
int Index(float value, int lowest, int highest) {
    if (!(value >= static_cast<float>(lowest)))
        return lowest;
    if (value >= static_cast<float>(highest))
        return highest;
    return static_cast<int>(value + 0.5f);
}

} // namespace

QndlTidelock::QndlTidelock()
: QndlTidelockBase(kInputCount, 2, false, kOSCPortOffset, 1, qnPresets, kParameterCount,
                   QndlTidelockDunnetCombiner::ParameterTable(), -1) {
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    const tresult result = QndlTidelockBase::initialize(context);
    if (result != kResultOk)
        return result;
    addEventInput(STR16("MIDI in"), 16);
    addAudioInput(STR16("Input1"), SpeakerArr::kStereo);
    addAudioInput(STR16("Input2"), SpeakerArr::kStereo);
    addAudioInput(STR16("Input3"), SpeakerArr::kStereo);
    addAudioOutput(STR16("Output"), SpeakerArr::kStereo);
    return result;
}

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    const QN::ValueStrings* names = id < kParameterCount ? ParameterValueNames(static_cast<int>(id)) : nullptr;
    if (!names)
        return QndlTidelockBase::GetParameterValueStrings(scope, id, out);
    if (out)
        *out = names;
    return kAudioNoError;
}

void QndlTidelock::initialize() {
    m_combiner.Reset();
    QndlTidelockBase::initialize();
}

bool QndlTidelock::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    CombinerSettings settings;
    m_thruPair = Index(GetParameter(kInputThru), 0, kInputCount / 2) - 1;
    for (int c = 0; c < kChannelCount; ++c) {
        m_inputChannel[c] = Index(GetParameter(kFirstInput + c), 0, kInputCount) - 1;
        settings.filterOn[c] = Index(GetParameter(kFirstFilter + c), 0, 1) != 0;
        settings.offsets[c] = OffsetCodes(GetParameter(kFirstOffset + c));
    }
    settings.smuxProof = Index(GetParameter(kSMUXProof), 0, 1) != 0;
    settings.layout = LayoutFromIndex(Index(GetParameter(kTargetHardware), 0, 1));
    settings.targetSlot = Index(GetParameter(kTargetChannel), 0, kFrameBytes - 1);
    settings.scale = CategoryScale(Index(GetParameter(kInterfaceCategory), 0, 1));
    settings.testSignal = Index(GetParameter(kTestSignal), 0, 3);
    m_combiner.Configure(settings);
    return true;
}

void QndlTidelock::Render(const float** ins, float** outs, uint32_t frames) {
    CombinerBuffers buffers;
    const float* silence = SilenceBuffer();
    for (int c = 0; c < kChannelCount; ++c)
        buffers.cv[c] = m_inputChannel[c] >= 0 ? ins[m_inputChannel[c]] : silence;
    const bool thru = m_thruPair >= 0;
    buffers.thruLeft = thru ? ins[2 * m_thruPair] : silence;
    buffers.thruRight = thru ? ins[2 * m_thruPair + 1] : silence;
    buffers.thruGain = thru ? 1.0f : 0.0f;
    buffers.outLeft = outs[0];
    buffers.outRight = outs[1];
    m_combiner.Render(buffers, frames, m_dataToGui.expanderBytes);
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const {
    return id == kOSCPortOffset || id == kTestSignal ? 0x200000 : 0;
}

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const int id = static_cast<int>(request.inParamID);
    if (id != kOSCPortOffset && id != kTestSignal)
        return false;
    const float value = request.inValue ? *request.inValue : GetParameter(id);
    if (value == 0.0f)
        request.outString = "Off";
    return true;
}

} // namespace QndlTidelockDunnetCombiner
