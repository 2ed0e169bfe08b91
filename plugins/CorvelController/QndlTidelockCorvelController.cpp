/*
 * Prepares and renders the Corvel frame on top of the shared expander controller. PrecomputeSlice
 * refreshes the cached settings if the generation has moved and merges the parameter bytes with
 * the gate groups' bits into m_slice; RenderPlayback then writes that slice, or a test signal in
 * its place, to the two outputs. ResetController drops the cache, so the next slice reads the
 * parameters afresh.
 */
#include "plugins/CorvelController/QndlTidelockCorvelController.h"

#include "plugins/expander/ExpanderWord.h"

using namespace Steinberg;
using namespace QndlTidelockExpander;

namespace QndlTidelockCorvelController {

QndlTidelock::QndlTidelock(bool instrument)
: QndlTidelockExpanderController(kLayout, instrument, kOSCPortOffset, kParameterCount, CorvelParameterTable()) {
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(false); }
FUnknown* QndlTidelock::createInstanceVsti(void*) { return QndlTidelockBase::Create<QndlTidelock>(true); }

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    // The range test is done on the unsigned id, before the cast, so a huge id cannot turn into a
    // negative int and goes to the base.
    const QN::ValueStrings* names = id < kParameterCount ? ParameterValueNames(static_cast<int>(id)) : nullptr;
    if (!names)
        return QndlTidelockExpanderController::GetParameterValueStrings(scope, id, out);
    if (out)
        *out = names;
    return kAudioNoError;
}

void QndlTidelock::ResetController() {
    m_slice = CorvelSlice();
    m_test.Reset();
    m_settingsRead = false;
}

void QndlTidelock::ReadSettings() {
    // The generation is taken before the parameters: a change that lands during the reads moves
    // it past the value kept, so the next slice reads again.
    m_settingsGeneration = SettingsGeneration();
    m_settingsRead = true;
    for (int n = 0; n < kByteCount; ++n)
        m_outputBytes[n] = ParameterByte(GetParameter(kFirstOutput + n));
    for (int k = 0; k < kInputChannels; ++k)
        m_inputGate[k] = ReadIndex(InputToGate(k), 0, kGateCount);
    // Setting 0 becomes -1, no pair; 1 to 4 become pairs 0 to 3, so "7/8" reads ins[6] and ins[7].
    m_thruPair = ReadIndex(kInputThru, 0, kInputChannels / 2) - 1;
    m_scale = CategoryScale(ReadIndex(kInterfaceCategory, 0, 1));
}

void QndlTidelock::PrecomputeSlice(uint32_t) {
    if (!m_settingsRead || SettingsGeneration() != m_settingsGeneration)
        ReadSettings();
    // A byte with gates OR-ed in stays within 255: the parameter bytes are limited already.
    for (int n = 0; n < kByteCount; ++n)
        m_slice.bytes[n] = static_cast<uint8_t>(m_outputBytes[n] | m_groups.Bits(n));
    for (int k = 0; k < kInputChannels; ++k)
        m_slice.inputGate[k] = m_inputGate[k];
    m_slice.scale = m_scale;
}

void QndlTidelock::RenderPlayback(const float** ins, float** outs, uint32_t& frames) {
    const int signal = TestSignal();
    if (signal != 0) {
        // A test signal replaces the whole frame: the slice's bytes, the inputs and the thru pair
        // are not used, and this path stores no bytes for the GUI.
        CorvelFrame::RenderTest(m_test, signal, m_scale, outs[0], outs[1], frames);
    } else {
        CorvelBuffers buffers;
        for (int k = 0; k < kInputChannels; ++k)
            buffers.inputs[k] = ins[k];
        const bool thru = m_thruPair >= 0;
        // Without a thru pair the pointers are still set, to SilenceBuffer(), with the gain at 0.
        buffers.thruLeft = thru ? ins[2 * m_thruPair] : SilenceBuffer();
        buffers.thruRight = thru ? ins[2 * m_thruPair + 1] : SilenceBuffer();
        buffers.thruGain = thru ? 1.0f : 0.0f;
        buffers.outLeft = outs[0];
        buffers.outRight = outs[1];
        m_frame.Render(m_slice, buffers, m_streams, frames, m_expanderBytes);
        QN::StoreExpanderBytesRelaxed(m_dataToGui, m_expanderBytes);
    }
    // The whole slice is consumed: the pointers move on by frames, which must happen before it is
    // zeroed for the caller.
    for (int k = 0; k < kInputChannels; ++k)
        ins[k] += frames;
    outs[0] += frames;
    outs[1] += frames;
    frames = 0;
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockExpanderController::PostRender(frames); }

bool QndlTidelock::ShowsOffAtZero(int id) const { return QndlTidelockCorvelController::ShowsOffAtZero(id); }

} // namespace QndlTidelockCorvelController
