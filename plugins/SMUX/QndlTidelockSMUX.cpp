/*
 * Runs the multiplexer block by block: PreRender refreshes the two flip flags when the settings
 * generation has moved, and Render interleaves each input pair into its output. The sample parity
 * is the one value carried from block to block, so the alternation runs on across block borders.
 * Calling initialize() without arguments restarts it at zero.
 */
#include "plugins/SMUX/QndlTidelockSMUX.h"

#include "plugins/dsp/SampleMultiplexer.h"

#include "runtime/au/ParameterDisplay.h"

#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace QndlTidelockSMUX {

QndlTidelock::QndlTidelock()
: QndlTidelockBase(4, 2, false, kOSCPortOffset, 1, qnPresets, kParameterCount, astParamInfos, -1) {
    // During base construction a virtual call cannot reach this class's override, so the reset is
    // run here.
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    const tresult result = QndlTidelockBase::initialize(context);
    if (result != kResultOk)
        return result;
    // Buses are added only once the base has accepted the context. The two stereo inputs make up
    // the four channels Render indexes, in this order.
    addEventInput(STR16("MIDI in"), 16);
    addAudioInput(STR16("Input1"), SpeakerArr::kStereo);
    addAudioInput(STR16("Input2"), SpeakerArr::kStereo);
    addAudioOutput(STR16("Output"), SpeakerArr::kStereo);
    return result;
}

void QndlTidelock::initialize() {
    m_flip[0] = m_flip[1] = false;
    m_parity = 0;
    // The flips were just cleared, so the stamp has to go too; with an unchanged generation they
    // would otherwise stay false whatever the parameters say.
    m_settings.Forget();
    QndlTidelockBase::initialize();
}

bool QndlTidelock::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    if (m_settings.Renew(SettingsGeneration())) {
        m_flip[0] = GetParameter(kFlipL) != 0.0f;
        m_flip[1] = GetParameter(kFlipR) != 0.0f;
    }
    return true;
}

// Input channels 0, 1 ("Input1") feed the left output, 2, 3 ("Input2") the right.
void QndlTidelock::Render(const float** ins, float** outs, uint32_t frames) {
    for (int c = 0; c < 2; ++c)
        MultiplexPair(ins[2 * c], ins[2 * c + 1], m_flip[c], m_parity, outs[c], frames);
    // Advanced once, after both outputs have started from the same parity. From 0, a block of 5
    // frames leaves 1, while one of 64 leaves 0.
    m_parity = ParityAfter(m_parity, frames);
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const { return id == kOSCPortOffset ? 0x200000 : 0; }

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    return request.inParamID == kOSCPortOffset && QN::OffAtZero(request, GetParameter(kOSCPortOffset));
}

} // namespace QndlTidelockSMUX
