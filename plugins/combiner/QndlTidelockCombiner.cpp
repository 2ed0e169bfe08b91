/*
 * Connects a combiner's parameters and audio buses to the CvCombiner that produces the output.
 * PreRender turns the parameters into input routing and a CombinerSettings, and Render uses that
 * routing to pick the buffers for each block, so PreRender has to come first. After rendering, the
 * expander bytes are copied to m_dataToGui. The layout supplies the ids and channel counts
 * throughout, so the same code serves combiners of different sizes.
 */
#include "plugins/combiner/QndlTidelockCombiner.h"

#include "plugins/expander/CvCode.h"
#include "plugins/expander/ExpanderWord.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cstdio>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace QndlTidelockExpander;

namespace QndlTidelockCombiner {

namespace {

const QndlPreset kPresets[1] = {{"Defaults", 0, nullptr}};

// An indexed or boolean plain value as an index in lowest..highest (NaN as lowest).
int Index(float value, int lowest, int highest) {
    // The comparison is negated so that NaN, which fails it, also ends up here; casting NaN to int
    // would be undefined.
    if (!(value >= static_cast<float>(lowest)))
        return lowest;
    if (value >= static_cast<float>(highest))
        return highest;
    // Adding 0.5 before truncating rounds to nearest for values from 0 up, and all callers pass 0
    // as lowest: 2.6 becomes 3.
    return static_cast<int>(value + 0.5f);
}

} // namespace

QndlTidelockCombiner::QndlTidelockCombiner(const CombinerLayout& layout, const CombinerTable& table, CvModule module)
: QndlTidelockBase(layout.inputCount, 2, false, layout.OSCPortOffset(), 1, kPresets, layout.ParameterCount(),
                   table.Infos(), -1),
  m_layout(layout), m_table(table), m_combiner(module) {
    // The plug-in's own constructor runs initialize(): the names it starts with are its own.
}

QndlTidelockCombiner::~QndlTidelockCombiner() = default;

tresult PLUGIN_API QndlTidelockCombiner::initialize(FUnknown* context) {
    const tresult result = QndlTidelockBase::initialize(context);
    if (result != kResultOk)
        return result;
    addEventInput(STR16("MIDI in"), 16);
    // One stereo bus per input pair, in order, so that bus 1 carries channels 0 and 1, the
    // numbering Render relies on.
    for (int bus = 1; bus <= m_layout.InputBuses(); ++bus) {
        char text[16];
        std::snprintf(text, sizeof(text), "Input%d", bus);
        String128 name{};
        // Widening each char is enough for this ASCII text, and the zeroed array supplies the
        // terminator.
        for (int k = 0; text[k]; ++k)
            name[k] = static_cast<TChar>(text[k]);
        addAudioInput(name, SpeakerArr::kStereo);
    }
    addAudioOutput(STR16("Output"), SpeakerArr::kStereo);
    return result;
}

OSStatus QndlTidelockCombiner::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    // The id is compared unsigned before the cast, so a huge id cannot turn into a negative one.
    const QN::ValueStrings* names =
        id < static_cast<uint32_t>(m_layout.ParameterCount()) ? m_table.ValueNames(static_cast<int>(id)) : nullptr;
    return AnswerValueStrings(names, scope, id, out);
}

void QndlTidelockCombiner::initialize() {
    m_combiner.Reset();
    // Makes the next PreRender configure the combiner again after the reset, even if no parameter
    // has moved.
    m_configured = false;
    QndlTidelockBase::initialize();
}

bool QndlTidelockCombiner::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    // The settings follow from the parameters alone: read again only after one has moved. The
    // generation is read first, so a change during the reads is seen again next block.
    const uint32_t generation = SettingsGeneration();
    if (m_configured && generation == m_configuredGeneration)
        return true;
    m_configured = true;
    m_configuredGeneration = generation;
    const CombinerLayout& l = m_layout;
    CombinerSettings settings;
    // Value 0 is "Off" and becomes -1; 1 ("1/2") becomes pair 0 and 3 ("5/6") becomes pair 2. The
    // input choices below shift by one in the same way.
    m_thruPair = Index(GetParameter(l.InputThru()), 0, l.InputBuses()) - 1;
    for (int c = 0; c < l.channelCount; ++c) {
        m_inputChannel[c] = Index(GetParameter(l.FirstInput() + c), 0, l.inputCount) - 1;
        settings.filterOn[c] = Index(GetParameter(l.FirstFilter() + c), 0, 1) != 0;
        settings.offsets[c] = OffsetCodes(GetParameter(l.FirstOffset() + c));
    }
    settings.smuxProof = Index(GetParameter(l.SMUXProof()), 0, 1) != 0;
    // Without the switch its id is -1 and must not be read; the setting keeps its default.
    if (l.adaptive)
        settings.adaptive = Index(GetParameter(l.AdaptiveMode()), 0, 1) != 0;
    settings.layout = LayoutFromIndex(Index(GetParameter(l.TargetHardware()), 0, 1));
    settings.targetSlot = Index(GetParameter(l.TargetChannel()), 0, kFrameBytes - 1);
    settings.scale = CategoryScale(Index(GetParameter(l.InterfaceCategory()), 0, 1));
    settings.testSignal = Index(GetParameter(l.TestSignal()), 0, 3);
    m_combiner.Configure(settings);
    return true;
}

void QndlTidelockCombiner::Render(const float** ins, float** outs, uint32_t frames) {
    CombinerBuffers buffers;
    const float* silence = SilenceBuffer();
    for (int c = 0; c < m_layout.channelCount; ++c)
        buffers.cv[c] = m_inputChannel[c] >= 0 ? ins[m_inputChannel[c]] : silence;
    // Pair 2 reads ins[4] and ins[5]. When off, the pointers still refer to the silence buffer and
    // the gain is 0.
    const bool thru = m_thruPair >= 0;
    buffers.thruLeft = thru ? ins[2 * m_thruPair] : silence;
    buffers.thruRight = thru ? ins[2 * m_thruPair + 1] : silence;
    buffers.thruGain = thru ? 1.0f : 0.0f;
    buffers.outLeft = outs[0];
    buffers.outRight = outs[1];
    m_combiner.Render(buffers, frames, m_expanderBytes);
    QN::StoreExpanderBytesRelaxed(m_dataToGui, m_expanderBytes);
}

void QndlTidelockCombiner::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

uint32_t QndlTidelockCombiner::GetParameterInfoFlags(uint32_t id) const {
    const int i = static_cast<int>(id);
    // The same two ids that GetParameterStringFromValue answers for.
    return i == m_layout.OSCPortOffset() || i == m_layout.TestSignal() ? 0x200000 : 0;
}

bool QndlTidelockCombiner::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const int id = static_cast<int>(request.inParamID);
    if (id != m_layout.OSCPortOffset() && id != m_layout.TestSignal())
        return false;
    // A request without a value asks about the parameter's current one. Only 0 gets a text here;
    // other values leave outString as it came.
    const float value = request.inValue ? *request.inValue : GetParameter(id);
    if (value == 0.0f)
        request.outString = "Off";
    return true;
}

} // namespace QndlTidelockCombiner
