/*
 * Turns two audio inputs into OSC values while passing the audio through. PreRender converts the
 * parameters into per-channel settings when the settings generation has moved, then Render runs
 * the kernel on each channel and queues a due value on m_sender. The destination and the two paths
 * are text rather than parameters: PropertyText reads them for the property getters and for
 * SaveState, and SetProperty writes them. RestoreState comes in through the same property ids.
 */
#include "plugins/CVToOSC/QndlTidelockCVToOSC.h"

#include "plugins/dsp/RateLimit.h"
#include "runtime/au/ParameterDisplay.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/TextProperty.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"

#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace QndlTidelockCVToOSC {

namespace {

// Chunks in the order they are saved, each with the property it restores through.
struct TextChunk {
    uint32_t chunk;
    uint32_t property;
};
constexpr TextChunk kTextChunks[] = {
    {ChunkId("ipep"), kOSCEndpointProperty},
    {ChunkId("osp0"), kOSCPathLeftProperty},
    {ChunkId("osp1"), kOSCPathRightProperty},
};

} // namespace

QndlTidelock::QndlTidelock()
: QndlTidelockBase(2, 2, false, kOSCPortOffset, 1, qnPresets, kParameterCount, astParamInfos, -1) {
    initialize();
}

// The sender's thread ends before the base goes.
QndlTidelock::~QndlTidelock() { m_sender.DestroyTask(); }

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    return InitializeWithBuses(context, SpeakerArr::kStereo);
}

// Both channels fall back to disabled with a last sent value of 0, so forgetting the stamp
// matters: without it an unchanged generation would let PreRender skip the rebuild and leave the
// channels off.
void QndlTidelock::initialize() {
    for (int c = 0; c < 2; ++c) {
        m_settings[c] = ChannelSettings();
        m_state[c] = KernelState();
    }
    m_settingsStamp.Forget();
    m_endpointText = "127.0.0.1:7000";
    m_sender.CreateTask();
    QndlTidelockBase::initialize();
}

bool QndlTidelock::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    if (!m_settingsStamp.Renew(SettingsGeneration()))
        return true;
    for (int c = 0; c < 2; ++c) {
        // The stride is 3, so for the right channel base + kEnableL is 3 + 1 = 4, which is
        // kEnableR.
        const int base = c * kChannelStride;
        ChannelSettings& s = m_settings[c];
        s.enabled = GetParameter(base + kEnableL) != 0.0f;
        // Threshold is in percent: its default 0.1 becomes 0.001 of full scale.
        s.threshold = GetParameter(base + kThresholdL) * 0.01f;
        s.holdoffSamples = SamplesPerPeriod(processSetup.sampleRate, GetParameter(base + kMaxRateL));
    }
    return true;
}

void QndlTidelock::Render(const float** ins, float** outs, uint32_t frames) {
    for (int c = 0; c < 2; ++c) {
        float value = 0.0f;
        // RunSlice answers at most once per call, so a channel sends no more than one value a
        // slice however short its hold-off; slices of 480 frames at 48 kHz cap it at 100 values a
        // second even with Max Rate at 1000 Hz.
        if (RunSlice(m_settings[c], m_state[c], ins[c], outs[c], frames, value))
            m_sender.Send(c, value);
    }
}

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const { return id == kOSCPortOffset ? 0x200000 : 0; }

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    return request.inParamID == kOSCPortOffset && QN::OffAtZero(request, GetParameter(kOSCPortOffset));
}

// Doubles as the test for the plug-in's own ids: the property methods pass an id it refuses on to
// the base, and text is left untouched then.
bool QndlTidelock::PropertyText(uint32_t id, std::string& text) const {
    switch (id) {
    case kOSCEndpointProperty: text = m_endpointText; return true;
    case kOSCPathLeftProperty: text = m_sender.Path(0); return true;
    case kOSCPathRightProperty: text = m_sender.Path(1); return true;
    default: return false;
    }
}

OSStatus QndlTidelock::GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size,
                                       uint8_t& writable) {
    std::string text;
    if (scope != QN::kGlobalScope || !PropertyText(id, text))
        return QndlTidelockBase::GetPropertyInfo(id, scope, element, size, writable);
    size = QN::TextPropertySize(text);
    writable = 1;
    return kAudioNoError;
}

OSStatus QndlTidelock::GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) {
    std::string text;
    if (scope != QN::kGlobalScope || !PropertyText(id, text))
        return QndlTidelockBase::GetProperty(id, scope, element, data);
    QN::CopyTextProperty(text, data);
    return kAudioNoError;
}

OSStatus QndlTidelock::SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) {
    // Only the id test counts here; the current text is thrown away.
    std::string ignored;
    if (scope != QN::kGlobalScope || !PropertyText(id, ignored))
        return QndlTidelockBase::SetProperty(id, scope, element, data, size);
    const std::string text = QN::PropertyString(data, size);
    if (id == kOSCEndpointProperty) {
        m_endpointText = text;
        m_sender.SetIPEndpoint(text.c_str());
    } else {
        // PropertyText has admitted just three ids, so what is neither the endpoint nor the left
        // path is the right one.
        m_sender.SetPath(id == kOSCPathLeftProperty ? 0 : 1, text.c_str());
    }
    return kAudioNoError;
}

void QndlTidelock::SaveState(ChunkyChunkWriter& writer) {
    for (const TextChunk& c : kTextChunks) {
        std::string text;
        PropertyText(c.property, text);
        writer.Append(c.chunk, text);
    }
}

void QndlTidelock::RestoreState(const ChunkyChunkReader& reader) {
    for (const TextChunk& c : kTextChunks) {
        // A state without this chunk leaves the current text as it is.
        if (const ChunkyChunkReader::Entry* entry = reader.Find(c.chunk)) {
            const std::string text = entry->AsString();
            AudioUnitSetProperty(this, c.property, QN::kGlobalScope, 0, text.c_str(), QN::TextPropertySize(text));
        }
    }
}

} // namespace QndlTidelockCVToOSC
