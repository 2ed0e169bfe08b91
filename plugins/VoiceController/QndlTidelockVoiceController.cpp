#include "plugins/VoiceController/QndlTidelockVoiceController.h"

#include "plugins/VoiceController/OutputSmoothing.h"
#include "plugins/dsp/CalibrationProperties.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "runtime/au/PropertyChannel.h"

#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/vstbus.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace QndlTidelockGlobals;

namespace QndlTidelockVoiceController {

namespace {

constexpr int kInputs = 1;
constexpr int kSixChannels = 6;

void BusName(const char* text, TChar* out, size_t capacity) {
    size_t i = 0;
    for (; text[i] && i + 1 < capacity; ++i)
        out[i] = static_cast<TChar>(text[i]);
    out[i] = 0;
}

} // namespace

QndlTidelock::QndlTidelock(bool instrument)
: QndlTidelockBase(kInputs, kOutputCount, instrument, kOSCPortOffset, 1, qnPresets, kParameterCount,
                   VoiceControllerParameterTable(), -1) {
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(false); }
FUnknown* QndlTidelock::createInstanceVsti(void*) { return QndlTidelockBase::Create<QndlTidelock>(true); }

// ---------------------------------------------------------------------------------------------
// Start and buses

void QndlTidelock::initialize() {
    m_mode = kModePlayback;
    m_settingsRead = false;
    m_voice.Initialise();
    m_table.Initialise();
    m_timeStamp.store(0, std::memory_order_relaxed);
    std::memset(&m_mainTuning, 0, sizeof(m_mainTuning));
    std::memset(m_audioTuning, 0, sizeof(m_audioTuning));
    m_audioTuningIndex = 0;
    PublishTuning();
    m_audioTuningSequence = m_sharedTuning.Sequence();
    m_slice = SliceValues();
    for (OutputSmoother& smoother : m_smoothers)
        smoother = OutputSmoother();
    m_encoder.Reset();
    QndlTidelockBase::initialize();
}

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    const tresult result = QndlTidelockBase::initialize(context);
    if (result != kResultOk)
        return result;
    if (m_outputArrangement == kArrangementUnread)
        m_outputArrangement = GetPrefInt(QN::kPrefVCOutputArrangement, QN::kPrefVCOutputArrangementDefault);

    addEventInput(STR16("MIDI in"), 16);
    addAudioInput(STR16("Input"), SpeakerArr::kMono, IsInstrument() ? kAux : kMain);
    TChar name[16];
    if (m_outputArrangement == 0) {
        addAudioOutput(STR16("Output"), SpeakerArr::k51);
    } else if (m_outputArrangement == 2) {
        for (int n = 1; n <= kOutputCount; ++n) {
            char text[16];
            std::snprintf(text, sizeof(text), "Output%d", n);
            BusName(text, name, 16);
            addAudioOutput(name, SpeakerArr::kMono);
        }
    } else {
        for (int n = 1; n <= kOutputCount / 2; ++n) {
            char text[16];
            std::snprintf(text, sizeof(text), "Output%d", n);
            BusName(text, name, 16);
            addAudioOutput(name, SpeakerArr::kStereo);
        }
    }
    return result;
}

tresult PLUGIN_API QndlTidelock::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                    SpeakerArrangement* outputs, int32 numOuts) {
    // One input bus and a six-channel first output: the first output bus takes it, whatever the
    // preference chose.
    if (numIns == 1 && numOuts >= 1 && outputs && !audioOutputs.empty() &&
        SpeakerArr::getChannelCount(outputs[0]) == kSixChannels) {
        if (auto* bus = FCast<AudioBus>(audioOutputs.at(0).get())) {
            bus->setArrangement(outputs[0]);
            return kResultTrue;
        }
    }
    return QndlTidelockBase::setBusArrangements(inputs, numIns, outputs, numOuts);
}

void QndlTidelock::OnMaxSliceChange(uint32_t maxFrames) {
    QndlTidelockBase::OnMaxSliceChange(maxFrames);
    m_signalFrames = SilenceFrames();
    m_signals.assign(static_cast<size_t>(kSlotCount) * m_signalFrames, 0.0f);
    m_outputs.assign(static_cast<size_t>(kOutputCount) * m_signalFrames, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// The audio road

tresult PLUGIN_API QndlTidelock::process(ProcessData& data) {
    const tresult result = QndlTidelockBase::process(data);
    // Output channels beyond the six (further buses next to a six-channel first bus) would
    // otherwise carry whatever the host left in them to a DC-coupled output.
    if (data.outputs && data.numSamples > 0) {
        int32 flat = 0;
        for (int32 b = 0; b < data.numOutputs; ++b) {
            const AudioBusBuffers& bus = data.outputs[b];
            for (int32 c = 0; c < bus.numChannels; ++c, ++flat) {
                if (flat >= NumOutputs() && bus.channelBuffers32 && bus.channelBuffers32[c])
                    std::memset(bus.channelBuffers32[c], 0, sizeof(float) * static_cast<size_t>(data.numSamples));
            }
        }
    }
    return result;
}

float QndlTidelock::SampleRate() const {
    const double rate = processSetup.sampleRate;
    return rate > 0.0 && std::isfinite(rate) ? static_cast<float>(rate) : 48000.0f;
}

void QndlTidelock::ReadSettings(float sampleRate) {
    // The generation is taken before the parameters: a change that lands during the read moves
    // it past the value kept, so the next block reads again.
    m_settingsGeneration = SettingsGeneration();
    ReadVoiceSettings(*this, sampleRate, m_settings);
    for (int n = 0; n < kOutputCount; ++n) {
        m_routes[n] = RouteOutput(m_settings.matrix[n]);
        m_smoothers[n].Update(m_settings.smoothingMs[n], m_settings.sampleRate);
    }
    m_settingsRead = true;
}

void QndlTidelock::PrepareBlock() {
    // Everything the settings hold comes from the parameters and the sample rate; the
    // calibration table, the Scala records and the note state are read where they are used.
    const float sampleRate = SampleRate();
    if (m_setUpEveryBlock || !m_settingsRead || SettingsGeneration() != m_settingsGeneration ||
        sampleRate != m_settings.sampleRate)
        ReadSettings(sampleRate);
    const uint32_t sequence = m_sharedTuning.Sequence();
    if (sequence != m_audioTuningSequence) {
        const int next = 1 - m_audioTuningIndex;
        if (m_sharedTuning.TryRead(m_audioTuning[next])) {
            m_audioTuningIndex = next;
            m_audioTuningSequence = sequence;
        }
    }
    m_scalaActive = m_settings.scalaEnabled && m_scaleNamed.load(std::memory_order_relaxed) &&
                    m_mapNamed.load(std::memory_order_relaxed);
}

void QndlTidelock::ProcessMessagesAndRender(const float** ins, float** outs, uint32_t frames) {
    PrepareBlock();
    WalkSlices(
        ins, outs, frames,
        [this](const float**, float** spanOuts, uint32_t length, bool last) {
            PrepareSlice(length, last);
            RenderPlayback(spanOuts, length);
        },
        [this](const QN::MessageQueueItem* item) {
            m_luaMIDIHelper.HandleMessageQueueItem(item);
            // Polyphony and self-calibration play as plain playback for now.
            HandleMessageQueueItemPlayback(*item);
        });
}

void QndlTidelock::DoPrecomps(uint32_t frames) { PrepareSlice(frames, true); }

void QndlTidelock::PrepareSlice(uint32_t frames, bool markers) {
    m_slice = m_voice.Precompute(frames, m_settings, m_table);
    if (markers) {
        for (int n = 0; n < kEnvelopeCount; ++n) {
            const EnvelopeMarker marker = m_voice.Envelope(n).Marker(m_settings.envelopes[n], m_settings.sampleRate);
            QN::StoreRelaxed(m_dataToGui.envelopeMarkers[n], QN::DataToGuiPoint{marker.x, marker.y});
        }
    }
    QN::StoreRelaxed(m_dataToGui.calibrationMarker, QN::DataToGuiPoint{m_slice.targetPitch, m_slice.targetValue});
    m_scalaActive = m_settings.scalaEnabled && m_scaleNamed.load(std::memory_order_relaxed) &&
                    m_mapNamed.load(std::memory_order_relaxed);
}

void QndlTidelock::RenderPlayback(float** outs, uint32_t frames) {
    if (frames == 0 || frames > m_signalFrames)
        return;
    auto slot = [this](int n) { return m_signals.data() + static_cast<size_t>(n) * m_signalFrames; };
    float* envelopes[3] = {slot(kSlotEnv1), slot(kSlotEnv1 + 1), slot(kSlotEnv1 + 2)};
    const VoiceSignals voice = m_voice.Render(m_slice, slot(kSlotGlide), envelopes, slot(kSlotTrigger), frames);

    const MatrixSignals signals{m_slice.targetValue,   m_slice.gateValue,
                                m_slice.velocityValue, m_slice.gliding,
                                voice.glide,           {voice.envelopes[0], voice.envelopes[1], voice.envelopes[2]},
                                voice.trigger};
    float value = 0.0f;
    if (!CarriesFrames(m_settings.hardware)) {
        // Each output depends on its own mix alone, so it is mixed and smoothed straight in the
        // host's channel, one output after the other (channels that share a buffer end up with
        // the last output, as when copied).
        for (int n = 0; n < kOutputCount; ++n) {
            if (MixMatrixOutput(m_routes[n], signals, outs[n], frames, value))
                m_smoothers[n].ProcessConstant(value, outs[n], frames);
            else
                SmoothSlice(m_smoothers[n], outs[n], frames);
        }
        return;
    }
    float* mixed[kOutputCount];
    for (int n = 0; n < kOutputCount; ++n) {
        mixed[n] = m_outputs.data() + static_cast<size_t>(n) * m_signalFrames;
        if (MixMatrixOutput(m_routes[n], signals, mixed[n], frames, value)) {
            for (uint32_t i = 0; i < frames; ++i)
                mixed[n][i] = value;
        }
    }
    // Frames on outputs 1 and 2 are never smoothed; the encoders read the unsmoothed values.
    m_encoder.Render(m_settings.hardware, mixed, frames, m_expanderBytes);
    QN::StoreExpanderBytesRelaxed(m_dataToGui, m_expanderBytes);
    for (int n = 2; n < kOutputCount; ++n)
        SmoothSlice(m_smoothers[n], mixed[n], frames);
    for (int n = 0; n < kOutputCount; ++n)
        std::memcpy(outs[n], mixed[n], sizeof(float) * frames);
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

void QndlTidelock::HandleAsynchronousMessageQueueItem(const QN::MessageQueueItem* item) {
    if (!item)
        return;
    if (item->type == QN::kMessageTypeMIDI) {
        PrepareBlock();
        HandleMessageQueueItemPlayback(*item);
        return;
    }
    if (item->type != QN::kMessageTypeCommand)
        return;
    switch (item->CommandWord()) {
    case kHalvardCalibrationProperty: m_table.LoadHalvard(); break;
    case kDunnetCalibrationProperty: m_table.LoadDunnet(); break;
    case kResetProperty: m_voice.Reset(); break;
    default: break; // self-calibration comes with its own mode
    }
}

void QndlTidelock::HandleMessageQueueItemPlayback(const QN::MessageQueueItem& item) {
    if (item.type != QN::kMessageTypeMIDI)
        return;
    const int data1 = item.data1 & 0x7F;
    const int data2 = item.data2 & 0x7F;
    switch (item.status & 0xF0) {
    case 0x90:
        if (data2 > 0) {
            m_voice.StartNote(data1, static_cast<float>(data2) / 127.0f, m_settings, *this);
            break;
        }
        m_voice.StopNote(data1, 0.0f, m_settings, *this);
        break;
    case 0x80: m_voice.StopNote(data1, static_cast<float>(data2) / 127.0f, m_settings, *this); break;
    case 0xB0:
        if (data1 == 123)
            m_voice.AllNotesOff(m_settings);
        else if (data1 == 120)
            m_voice.Reset();
        else if (data1 == 64)
            m_voice.Sustain(data2 > 63, m_settings);
        break;
    case 0xE0: m_voice.PitchBend(item.data1, item.data2, m_settings); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Scala tuning at note start

bool QndlTidelock::NotePitch(int note, float& pitch) {
    char text[kNoteStatusCapacity] = "";
    bool start = true;
    if (m_scalaActive) {
        const TuningRecords& tuning = m_audioTuning[m_audioTuningIndex];
        double frequency = 0.0;
        if (ScalaCalculateFrequency(note, &frequency, &tuning.scale, &tuning.map) != 0 || !std::isfinite(frequency) ||
            frequency < 0.0) {
            std::snprintf(text, sizeof(text), "%3d: Error", note);
            pitch = static_cast<float>(note);
        } else if (frequency == 0.0) {
            std::snprintf(text, sizeof(text), "%3d: Unmapped key", note);
            start = false;
        } else {
            pitch = static_cast<float>(12.0 * std::log2(frequency / 440.0) + 69.0);
            std::snprintf(text, sizeof(text), "%3d: %lfHz", note, frequency);
        }
    }
    PublishNoteStatus(text);
    return start;
}

void QndlTidelock::PublishNoteStatus(const char* text) {
    StatusText current;
    if (m_noteStatus.TryRead(current) && std::strncmp(current.text, text, kNoteStatusCapacity) == 0)
        return;
    AudioUnitSetProperty(this, kNoteStatusProperty, 0, 0, text, static_cast<uint32_t>(std::strlen(text) + 1));
}

// ---------------------------------------------------------------------------------------------
// Displays

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const {
    const bool smoothing = id >= kFirstOutputSmoothing && id < kFirstOutputSmoothing + kOutputCount;
    return id == kOSCPortOffset || smoothing ? 0x200000 : 0;
}

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const int id = static_cast<int>(request.inParamID);
    const bool smoothing = id >= kFirstOutputSmoothing && id < kFirstOutputSmoothing + kOutputCount;
    if (id != kOSCPortOffset && !smoothing)
        return false;
    const float value = request.inValue ? *request.inValue : GetParameter(id);
    if (id == kOSCPortOffset ? value == 0.0f : SmoothingShowsOff(value))
        request.outString = "Off";
    return true;
}

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    const QN::ValueStrings* names = ParameterValueNames(static_cast<int>(id));
    if (!names)
        return QndlTidelockBase::GetParameterValueStrings(scope, id, out);
    if (out)
        *out = names;
    return kAudioNoError;
}

} // namespace QndlTidelockVoiceController
