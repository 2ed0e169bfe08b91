#include "plugins/CorvelController/QndlTidelockCorvelController.h"

#include "plugins/expander/ExpanderWord.h"
#include "plugins/expander/SerialTiming.h"

#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace QndlTidelockExpander;

namespace QndlTidelockCorvelController {

namespace {

constexpr int kOutputs = 2;

// An indexed or boolean plain value as an index in lowest..highest (NaN as lowest).
int Index(float value, int lowest, int highest) {
    if (!(value >= static_cast<float>(lowest)))
        return lowest;
    if (value >= static_cast<float>(highest))
        return highest;
    return static_cast<int>(value + 0.5f);
}

} // namespace

QndlTidelock::QndlTidelock(bool instrument)
: QndlTidelockBase(kInputChannels, kOutputs, instrument, kOSCPortOffset, 1, qnPresets, kParameterCount,
                   CorvelParameterTable(), -1) {
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(false); }
FUnknown* QndlTidelock::createInstanceVsti(void*) { return QndlTidelockBase::Create<QndlTidelock>(true); }

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    const tresult result = QndlTidelockBase::initialize(context);
    if (result != kResultOk)
        return result;
    addEventInput(STR16("MIDI in"), 16);
    const BusType type = IsInstrument() ? kAux : kMain;
    addAudioInput(STR16("Input1"), SpeakerArr::kStereo, type);
    addAudioInput(STR16("Input2"), SpeakerArr::kStereo, type);
    addAudioInput(STR16("Input3"), SpeakerArr::kStereo, type);
    addAudioInput(STR16("Input4"), SpeakerArr::kStereo, type);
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
    for (uint8_t& gates : m_groupGates)
        gates = 0;
    m_slice = CorvelSlice();
    m_test.Reset();
    m_streams.Reset();
    m_settingsRead = false;
    QndlTidelockBase::initialize();
}

void QndlTidelock::ReadSettings() {
    // The generation is taken before the parameters: a change that lands during the reads moves
    // it past the value kept, so the next block reads again.
    m_settingsGeneration = SettingsGeneration();
    m_settingsRead = true;
    for (int n = 0; n < kByteCount; ++n)
        m_outputBytes[n] = ParameterByte(GetParameter(kFirstOutput + n));
    for (int k = 0; k < kInputChannels; ++k)
        m_inputGate[k] = Index(GetParameter(InputToGate(k)), 0, kGateCount);
    m_thruPair = Index(GetParameter(kInputThru), 0, kInputChannels / 2) - 1;
    m_scale = CategoryScale(Index(GetParameter(kInterfaceCategory), 0, 1));
    m_testSignal = Index(GetParameter(kTestSignal), 0, kTestSignalCount);
    m_midiOutOutput = Index(GetParameter(kMidiOutOutput), 0, kGateCount - 1);
    m_polyphony = Index(GetParameter(kMidiOutPolyphony), 0, MidiOutStreams::kStreamCount - 1);
}

void QndlTidelock::DoPrecomps(uint32_t) {
    if (!m_settingsRead || SettingsGeneration() != m_settingsGeneration)
        ReadSettings();
    for (int n = 0; n < kByteCount; ++n)
        m_slice.bytes[n] = static_cast<uint8_t>(m_outputBytes[n] | m_groupGates[n]);
    for (int k = 0; k < kInputChannels; ++k)
        m_slice.inputGate[k] = m_inputGate[k];
    m_slice.scale = m_scale;
    MidiOutSettings serial;
    serial.timing = SerialTiming::kCorvel;
    serial.gateCount = kGateCount;
    serial.firstGate = m_midiOutOutput;
    serial.polyphony = m_polyphony;
    serial.rateClass = RateClass(processSetup.sampleRate);
    serial.testPattern = m_testSignal != 0;
    m_streams.Configure(serial);
}

void QndlTidelock::ProcessMessagesAndRender(const float** ins, float** outs, uint32_t frames) {
    WalkSlices(
        ins, outs, frames,
        [this](const float** spanIns, float** spanOuts, uint32_t length, bool) {
            DoPrecomps(length);
            RenderPlayback(spanIns, spanOuts, length);
        },
        [this](const QN::MessageQueueItem* item) { m_luaMIDIHelper.HandleMessageQueueItem(item); });
}

void QndlTidelock::RenderPlayback(const float** ins, float** outs, uint32_t& frames) {
    if (m_testSignal != 0) {
        CorvelFrame::RenderTest(m_test, m_testSignal, m_scale, outs[0], outs[1], frames);
    } else {
        CorvelBuffers buffers;
        for (int k = 0; k < kInputChannels; ++k)
            buffers.inputs[k] = ins[k];
        const bool thru = m_thruPair >= 0;
        buffers.thruLeft = thru ? ins[2 * m_thruPair] : SilenceBuffer();
        buffers.thruRight = thru ? ins[2 * m_thruPair + 1] : SilenceBuffer();
        buffers.thruGain = thru ? 1.0f : 0.0f;
        buffers.outLeft = outs[0];
        buffers.outRight = outs[1];
        m_frame.Render(m_slice, buffers, m_streams, frames, m_dataToGui.expanderBytes);
    }
    for (int k = 0; k < kInputChannels; ++k)
        ins[k] += frames;
    outs[0] += frames;
    outs[1] += frames;
    frames = 0;
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const {
    return id < kParameterCount && ShowsOffAtZero(static_cast<int>(id)) ? 0x200000 : 0;
}

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const int id = static_cast<int>(request.inParamID);
    if (request.inParamID >= kParameterCount || !ShowsOffAtZero(id))
        return false;
    const float value = request.inValue ? *request.inValue : GetParameter(id);
    if (value == 0.0f)
        request.outString = "Off";
    return true;
}

} // namespace QndlTidelockCorvelController
