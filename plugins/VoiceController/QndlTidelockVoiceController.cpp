/*
 * Turns MIDI into control signals for one voice and mixes them onto the outputs, block by block.
 * ProcessMessagesAndRender first calls PrepareBlock, which brings settings, tuning and role up to
 * date, and then walks the block in spans, handing MIDI to the handler for the current m_mode and
 * rendering the audio between. Playback, master and calibration rendering all end in
 * RenderOutputs, so mixing, encoding and smoothing live in one place. A poly master queues
 * messages in its ring and announces them by marker samples; a voice that hears a marker finds the
 * master through the instance registry, under its lock, and reads the entry. Work for the main
 * thread is left behind as atomic flags and shared records.
 */
#include "plugins/VoiceController/QndlTidelockVoiceController.h"

#include "plugins/VoiceController/OutputSmoothing.h"
#include "plugins/dsp/CalibrationProperties.h"
#include "plugins/dsp/FiniteSample.h"
#include "platform/HostTime.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/registry/QndlInstanceTracker.h"

#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/vstbus.h"

#include <algorithm>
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

// Widens each char to a TChar and cuts the text at capacity - 1 characters, so the terminator
// always fits. The capacity must be at least 1, since the terminator is written in any case.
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
    // This is the overload without arguments, which resets the run state. The buses are added
    // later, in the overload that takes the host's context.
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
    // Taken after publishing, so PrepareBlock does not see this publication as a change. The audio
    // copies were zeroed just above, like the main thread's copy, and need no read.
    m_audioTuningSequence = m_sharedTuning.Sequence();
    m_slice = SliceValues();
    for (OutputSmoother& smoother : m_smoothers)
        smoother = OutputSmoother();
    m_encoder.Reset();
    m_poly.Reset();
    m_polyRing.Reset();
    m_spanMarker = -1;
    m_polyLeaving = false;
    m_polyMasterKept.store(false, std::memory_order_relaxed);
    m_masterNotes = PolyVoiceNotes();
    m_polyItem.type = QN::kMessageTypeMIDI;
    QndlTidelockBase::initialize();
}

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    const tresult result = QndlTidelockBase::initialize(context);
    if (result != kResultOk)
        return result;
    // Read only while the field still holds the unread value, so a later initialise keeps the
    // arrangement chosen first.
    if (m_outputArrangement == kArrangementUnread)
        m_outputArrangement = GetPrefInt(QN::kPrefVCOutputArrangement, QN::kPrefVCOutputArrangementDefault);

    addEventInput(STR16("MIDI in"), 16);
    addAudioInput(STR16("Input"), SpeakerArr::kMono, IsInstrument() ? kAux : kMain);
    TChar name[16];
    if (m_outputArrangement == 0) {
        addAudioOutput(STR16("Output"), SpeakerArr::k51);
    } else if (m_outputArrangement == 2) {
        // One mono bus per output, named from Output1 upwards.
        for (int n = 1; n <= kOutputCount; ++n) {
            char text[16];
            std::snprintf(text, sizeof(text), "Output%d", n);
            BusName(text, name, 16);
            addAudioOutput(name, SpeakerArr::kMono);
        }
    } else {
        // Preference value 1, and any value other than 0 and 2, ends up here. Each bus carries a
        // pair: Output1 has outputs 1 and 2, Output2 has 3 and 4, Output3 has 5 and 6.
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
        // Only the first output bus is changed here. If the cast gives no AudioBus, the request
        // goes on to the base class.
        if (auto* bus = FCast<AudioBus>(audioOutputs.at(0).get())) {
            bus->setArrangement(outputs[0]);
            return kResultTrue;
        }
    }
    return QndlTidelockBase::setBusArrangements(inputs, numIns, outputs, numOuts);
}

void QndlTidelock::OnMaxSliceChange(uint32_t maxFrames) {
    QndlTidelockBase::OnMaxSliceChange(maxFrames);
    // This is both the distance between slots in the scratch buffers and the limit the render
    // methods check, so it must change together with their sizes. With 512 frames, for example,
    // the trigger slot (6) starts at sample 3072.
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
        // Counts channels across the buses, not within one. With a six-channel first bus and a
        // stereo bus behind it, the stereo bus has flat numbers 6 and 7 and is cleared. The count
        // moves on past null channels too, so the numbers after them stay right.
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
    // Zero, negative, infinite and NaN rates all fail this test (NaN compares false), so code that
    // divides by the rate or derives times from it gets a usable number.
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
    // The sample rate is compared separately because it comes from the host's process setup and
    // not from a parameter.
    if (m_setUpEveryBlock || !m_settingsRead || SettingsGeneration() != m_settingsGeneration ||
        sampleRate != m_settings.sampleRate)
        ReadSettings(sampleRate);
    const uint32_t sequence = m_sharedTuning.Sequence();
    if (sequence != m_audioTuningSequence) {
        // The new records are read into the copy not in use, and the index moves only when the
        // read succeeds. A failed read leaves the old tuning playing and the old sequence number
        // in place, so the next block tries again. The sequence was taken before the read, so a
        // publication landing in between also leads to another read.
        const int next = 1 - m_audioTuningIndex;
        if (m_sharedTuning.TryRead(m_audioTuning[next])) {
            m_audioTuningIndex = next;
            m_audioTuningSequence = sequence;
        }
    }
    m_scalaActive = m_settings.scalaEnabled && m_scaleNamed.load(std::memory_order_relaxed) &&
                    m_mapNamed.load(std::memory_order_relaxed);
    UpdateRole();
}

void QndlTidelock::UpdateRole() {
    if (m_settings.polyMode == kPolyMaster) {
        // Becoming a master abandons a calibration with the table as far as it got.
        m_mode = kModePolyMaster;
        // Also cancels a departure still under way: if the parameter returns to master before the
        // releases are out, the instance simply stays a master.
        m_polyLeaving = false;
    } else if (m_mode == kModePolyMaster && !m_polyLeaving) {
        // Its voices would sound on: one more block as master sends them the note-offs of all it
        // handed out, in a marker on the block's first sample. The own voice played the master's
        // notes, which playback does not hold, so it lets go too. The block's MIDI is already the
        // instance's own.
        m_polyLeaving = true;
        // Must happen while m_mode is still master, because the span callback announces ring
        // entries only in that mode.
        m_poly.ReleaseAll(m_polyRing);
        m_voice.AllNotesOff(m_settings);
    }
    // Kept until the block after the last as master starts: the voices read the releases after
    // the master's block.
    if (m_polyMasterKept.load(std::memory_order_relaxed) != m_polyLeaving)
        m_polyMasterKept.store(m_polyLeaving, std::memory_order_release);

    // The master's note-offs reach only the voice number its notes came to.
    const int voice = m_mode == kModePlayback && m_settings.polyMode == kPolyVoice ? m_settings.polyphony : 0;
    // The voice number is 0 unless this instance is playing back as a poly voice. Notes received
    // as voice 2 are therefore released when the instance becomes voice 3, leaves voice mode or
    // starts calibrating; otherwise their note-offs would go to a number it no longer answers to
    // and they would hang.
    if (m_masterNotes.Any() && m_masterNotes.Voice() != voice)
        ReleaseMasterNotes();
}

void QndlTidelock::ReleaseMasterNotes() {
    // As the master's own note-offs would (release velocity 127).
    for (int note = m_masterNotes.TakeLowest(); note >= 0; note = m_masterNotes.TakeLowest())
        m_voice.StopNote(note, 1.0f, m_settings, *this);
}

void QndlTidelock::ProcessMessagesAndRender(const float** ins, float** outs, uint32_t frames) {
    PrepareBlock();
    // PrepareBlock has to come before this, since it can queue a leaving master's note-offs, which
    // must be in the ring when the first span asks for a marker.
    m_polyRing.BeginBlock();
    // The span callback gets positions counted from the start of the block, so it needs the
    // block's own pointer. The render callback gets pointers already moved to its span.
    const float* input = ins[0];
    WalkSlices(
        ins, outs, frames,
        [this](const float** spanIns, float** spanOuts, uint32_t length, bool last) {
            PrepareSlice(length, last);
            // The mode is looked at again for each slice, because a calibration can end, and
            // playback begin, inside a block.
            switch (m_mode) {
            case kModePolyMaster: RenderPolyMaster(spanIns[0], spanOuts, length); break;
            case kModeCalibrating: RenderCalibration(spanIns[0], spanOuts, length); break;
            default: RenderPlayback(spanOuts, length); break;
            }
        },
        [this](const QN::MessageQueueItem* item) {
            // The Lua helper gets the item in any mode. While calibrating neither branch below
            // takes it, so a note arriving then never reaches the voice.
            m_luaMIDIHelper.HandleMessageQueueItem(item);
            if (PlaysItsOwnNotes())
                HandleMessageQueueItemPlayback(*item);
            else if (m_mode == kModePolyMaster)
                HandleMessageQueueItemPolyMaster(*item);
        },
        [this, input](uint32_t position, uint32_t length) -> uint32_t {
            // A master's waiting messages go out one marker per sample; a voice's span ends
            // before each marker on its input, so what the marker's messages change holds from
            // that sample on.
            if (m_mode == kModePolyMaster) {
                // A span of one sample brings the callback back at the very next sample. Three
                // waiting entries at the start of a block thus go out on samples 0, 1 and 2, and
                // the fourth span runs its full length.
                m_spanMarker = m_polyRing.Announce();
                return m_spanMarker >= 0 ? 1 : length;
            }
            if (m_mode == kModePlayback && m_settings.polyMode == kPolyVoice)
                return ScanPolyMarkers(input, position, length);
            return length;
        });
    // The last block as master ends once the releases are out.
    if (m_polyLeaving && !m_polyRing.Waiting()) {
        // If the block had too few samples for the waiting entries, neither line runs and the
        // instance stays a leaving master for another block. Going back to playback earlier would
        // strand the remaining note-offs, and the voices would sound on.
        m_polyLeaving = false;
        m_mode = kModePlayback;
    }
}

void QndlTidelock::DoPrecomps(uint32_t frames) { PrepareSlice(frames, true); }

void QndlTidelock::PrepareSlice(uint32_t frames, bool markers) {
    // Fixes the values for the slice about to be rendered, so it must run before the render and
    // with the same frame count.
    m_slice = m_voice.Precompute(frames, m_settings, m_table);
    if (markers) {
        for (int n = 0; n < kEnvelopeCount; ++n) {
            const EnvelopeMarker marker = m_voice.Envelope(n).Marker(m_settings.envelopes[n], m_settings.sampleRate);
            QN::StoreRelaxed(m_dataToGui.envelopeMarkers[n], QN::DataToGuiPoint{marker.x, marker.y});
        }
    }
    QN::StoreRelaxed(m_dataToGui.calibrationMarker, QN::DataToGuiPoint{m_slice.targetPitch, m_slice.targetValue});
    // The two flags are set by the main thread and can change while a block runs, so the answer is
    // taken again per slice. Notes handled after this slice use the new one.
    m_scalaActive = m_settings.scalaEnabled && m_scaleNamed.load(std::memory_order_relaxed) &&
                    m_mapNamed.load(std::memory_order_relaxed);
}

void QndlTidelock::RenderPlayback(float** outs, uint32_t frames) {
    // A slice longer than the scratch slots would run over into the next slot, so it is not
    // rendered at all. The same test guards the other render methods.
    if (frames == 0 || frames > m_signalFrames)
        return;
    auto slot = [this](int n) { return m_signals.data() + static_cast<size_t>(n) * m_signalFrames; };
    float* envelopes[3] = {slot(kSlotEnv1), slot(kSlotEnv1 + 1), slot(kSlotEnv1 + 2)};
    // Render gets room for per-sample values but answers with signals that may also be one held
    // value. The matrix therefore takes the returned signals and does not read the slots directly.
    const VoiceSignals voice = m_voice.Render(m_slice, slot(kSlotGlide), envelopes, slot(kSlotTrigger), frames);

    const MatrixSignals signals{m_slice.targetValue,   m_slice.gateValue,
                                m_slice.velocityValue, m_slice.gliding,
                                voice.glide,           {voice.envelopes[0], voice.envelopes[1], voice.envelopes[2]},
                                voice.trigger};
    // A master's own voice comes through here as well, also in its last block, and needs the pass
    // that leaves outputs 1 and 2 alone.
    RenderOutputs(signals, outs, frames, m_mode == kModePolyMaster ? OutputPass::PolyMaster : OutputPass::Playback);
}

void QndlTidelock::RenderOutputs(const MatrixSignals& signals, float** outs, uint32_t frames, OutputPass pass) {
    // A master's outputs 1 and 2 carry markers: no frames there, and its matrix starts at 3.
    const bool encode = pass != OutputPass::PolyMaster && CarriesFrames(m_settings.hardware);
    const bool smooth = pass != OutputPass::Calibration;
    const int first = pass == OutputPass::PolyMaster ? 2 : 0;
    float value = 0.0f;
    if (!encode) {
        // Each output depends on its own mix alone, so it is mixed and smoothed straight in the
        // host's channel, one output after the other (channels that share a buffer end up with
        // the last output, as when copied).
        for (int n = first; n < kOutputCount; ++n) {
            // True means the whole slice is one held value, returned in value with the channel
            // still unwritten, so the smoother or the fill has to write it. False means the
            // channel already holds the mix sample by sample.
            if (MixMatrixOutput(m_routes[n], signals, outs[n], frames, value)) {
                if (smooth)
                    m_smoothers[n].ProcessConstant(value, outs[n], frames);
                else
                    std::fill(outs[n], outs[n] + frames, value);
            } else if (smooth) {
                SmoothSlice(m_smoothers[n], outs[n], frames);
            }
        }
        return;
    }
    float* mixed[kOutputCount];
    // Starts at output 0 without looking at the pass, because a master never encodes and so never
    // gets this far.
    for (int n = 0; n < kOutputCount; ++n) {
        mixed[n] = m_outputs.data() + static_cast<size_t>(n) * m_signalFrames;
        if (MixMatrixOutput(m_routes[n], signals, mixed[n], frames, value))
            std::fill(mixed[n], mixed[n] + frames, value);
    }
    // Frames on outputs 1 and 2 are never smoothed; the encoders read the unsmoothed values.
    m_encoder.Render(m_settings.hardware, mixed, frames, m_expanderBytes);
    QN::StoreExpanderBytesRelaxed(m_dataToGui, m_expanderBytes);
    if (smooth) {
        for (int n = 2; n < kOutputCount; ++n)
            SmoothSlice(m_smoothers[n], mixed[n], frames);
    }
    for (int n = 0; n < kOutputCount; ++n)
        std::memcpy(outs[n], mixed[n], sizeof(float) * frames);
}

// ---------------------------------------------------------------------------------------------
// Polyphony

void QndlTidelock::RenderPolyMaster(const float* input, float** outs, uint32_t frames) {
    if (frames == 0 || frames > m_signalFrames)
        return;
    // Output 1 first: the input may share its buffer with any output.
    float* forward = outs[0];
    for (uint32_t i = 0; i < frames; ++i) {
        const float x = FiniteOrZero(input[i]);
        // Only the top is cut, because that is where the markers lie; negative input passes
        // through. Without the limit a loud input sample could be taken for a marker by the
        // voices. Non-finite samples have already become 0.
        forward[i] = x < kPolyForwardLimit ? x : kPolyForwardLimit;
    }
    std::fill(outs[1], outs[1] + frames, 0.0f);
    // Writes from output 3 on, so the forwarded input and the zeros set above stay as they are.
    RenderPlayback(outs, frames);
    // Written after the voice has rendered, so a host channel that shares its buffer with output 1
    // cannot overwrite the marker. Clearing m_spanMarker keeps the entry from being sent again
    // with a later slice.
    if (m_spanMarker >= 0) {
        outs[0][0] = PolyMarkerValue(m_spanMarker);
        outs[1][0] = 0.0f;
        m_spanMarker = -1;
    }
}

void QndlTidelock::HandleMessageQueueItemPolyMaster(const QN::MessageQueueItem& item) {
    if (item.type != QN::kMessageTypeMIDI)
        return;
    PolyMessage message;
    message.status = static_cast<uint8_t>(item.status & 0xF0);
    message.channel = static_cast<uint8_t>(item.channel & 0x0F);
    message.data1 = static_cast<uint8_t>(item.data1 & 0x7F);
    message.data2 = static_cast<uint8_t>(item.data2 & 0x7F);
    const float velocity = static_cast<float>(message.data2) / 127.0f;
    switch (message.status) {
    case 0x90:
        if (message.data2 > 0) {
            // The note goes to the poly side before its tuning is looked up here, so a key
            // unmapped in the master's scale is still handed on. Only the master's own voice stays
            // out in that case.
            const int note = m_poly.StartNote(message, m_settings.polyphony, *this, m_polyRing);
            // The master plays the latest note itself; no status text in master mode.
            float pitch = static_cast<float>(note);
            // ScalaPitch needs somewhere to write its status text; the text is dropped.
            char text[kNoteStatusCapacity] = "";
            if (!m_scalaActive || ScalaPitch(note, pitch, text))
                m_voice.StartDirect(note, pitch, velocity, m_settings);
            break;
        }
        // A note-on with velocity 0 is a note-off in MIDI. It releases with velocity 0, since
        // data2 is 0.
        [[fallthrough]];
    case 0x80:
        // The note-off goes through the poly side first, and the master's own voice lets go only
        // if that answers true.
        if (m_poly.StopNote(message, m_polyRing))
            m_voice.Release(velocity, m_settings);
        break;
    case 0xB0:
        // These controllers are all notes off (123), the sustain pedal (64, down from 64 upwards)
        // and all sound off (120). Other controllers are dropped here and do not reach the voices.
        if (message.data1 == 123) {
            m_poly.AllNotesOff(m_polyRing);
        } else if (message.data1 == 64) {
            m_poly.Sustain(message.data2 > 63, m_polyRing);
        } else if (message.data1 == 120) {
            m_voice.Reset();
            m_poly.ResetVoices();
            m_polyRing.Queue(message);
        }
        break;
    case 0xE0: m_polyRing.Queue(message); break; // the master's own voice does not bend
    default: break;
    }
}

QndlTidelock* QndlTidelock::PolyRoleOf(QndlAuBase* plugin, int32_t& role) {
    // Only a Voice Controller is read further, and only one that answers its role.
    auto* vc = dynamic_cast<QndlTidelock*>(plugin);
    if (!vc)
        return nullptr;
    // The size goes in as the room available and comes back as the size written. A different size
    // counts as no answer, as does an error.
    uint32_t size = sizeof(role);
    if (AudioUnitGetProperty(vc, kPolyRoleProperty, 0, 0, &role, &size) != kAudioNoError || size != sizeof(role))
        return nullptr;
    return vc;
}

QndlTidelock* QndlTidelock::FindPolyMaster() {
    // HandlePolyMarker calls this while it holds the same lock, so the lock has to be one that a
    // thread can take twice.
    QN::CriticalSectionGuard guard(QndlInstanceTracker::ms_criticalSection);
    for (const QndlInstanceTracker::Instance& entry : QndlInstanceTracker::ms_instances) {
        int32_t role = 0;
        QndlTidelock* vc = PolyRoleOf(entry.plugin, role);
        if (vc && role == -1)
            return vc;
    }
    return nullptr;
}

int QndlTidelock::FindBestFreeVoice(int preferred, int polyphony) {
    // A candidate's score is the sum of its envelopes' stage scores. Masters (-1), instances
    // without a number (0) and numbers above the polyphony are skipped: with a polyphony of 4, an
    // instance set to voice 5 gets no notes. Instances that share a number are each shown to the
    // chooser.
    BestFreeVoice best(preferred);
    QN::CriticalSectionGuard guard(QndlInstanceTracker::ms_criticalSection);
    for (const QndlInstanceTracker::Instance& entry : QndlInstanceTracker::ms_instances) {
        int32_t role = 0;
        const QndlTidelock* vc = PolyRoleOf(entry.plugin, role);
        if (!vc || role < 1 || role > polyphony)
            continue;
        int score = 0;
        for (int n = 0; n < kEnvelopeCount; ++n)
            score += PolyEnvelopeScore(vc->Voice().Envelope(n).StageNumber());
        best.See(role, score);
    }
    return best.Choice();
}

uint32_t QndlTidelock::ScanPolyMarkers(const float* input, uint32_t position, uint32_t length) {
    uint32_t i = position;
    const uint32_t end = position + length;
    // Length must be at least 1, as the sample at position is read without a test. Say a block of
    // 64 has a marker at sample 10: the call at position 0 returns 10, and the next call, at
    // position 10, handles that marker and searches from sample 11. Since the search starts one
    // sample on, the span is never empty and the walk always advances.
    if (PolyMarkerCandidate(input[i])) {
        const int entry = PolyMarkerEntry(input[i]);
        if (entry >= 0)
            HandlePolyMarker(entry);
    }
    for (++i; i < end; ++i) {
        if (PolyMarkerCandidate(input[i]) && PolyMarkerEntry(input[i]) >= 0)
            return i - position;
    }
    return length;
}

void QndlTidelock::HandlePolyMarker(int entry) {
    PolyMessage messages[PolyRing::kEntryMessages];
    uint32_t count = 0;
    {
        // The master stays registered, and so alive, while its ring is read.
        QN::CriticalSectionGuard guard(QndlInstanceTracker::ms_criticalSection);
        const QndlTidelock* master = FindPolyMaster();
        // Without a master, or if the search finds this instance itself, the marker is ignored and
        // the sample is just passed by.
        if (!master || master == this)
            return;
        // The messages are copied out so that the lock is free again before they are played.
        // Playing a note can set a property and should not hold up the other instances.
        count = master->m_polyRing.Read(entry, messages);
    }
    // One setting with two meanings: for a voice it is the voice's own number, while a master uses
    // it as the number of voices to spread notes over.
    const int voice = m_settings.polyphony;
    for (uint32_t k = 0; k < count; ++k) {
        const PolyMessage& m = messages[k];
        // Voice 0 addresses all voices. A marker is heard by every voice on the same signal, so
        // messages for another number are skipped here.
        if (m.voice != 0 && m.voice != voice)
            continue;
        m_masterNotes.See(m, voice);
        m_polyItem.type = QN::kMessageTypeMIDI;
        m_polyItem.status = m.status;
        m_polyItem.channel = m.channel;
        m_polyItem.data1 = m.data1;
        m_polyItem.data2 = m.data2;
        // The span was made to begin at the marker's sample, so the message applies at its start.
        m_polyItem.sampleOffset = 0;
        HandleMessageQueueItemPlayback(m_polyItem);
    }
}

// ---------------------------------------------------------------------------------------------
// Self-calibration

void QndlTidelock::StartCalibration(SelfCalibration::Space space) {
    // A master cannot calibrate: its outputs 1 and 2 carry markers, and the cleared table would
    // be left as it was found, empty.
    if (IndexValue(GetParameter(kPolyMode), 0, 2) == kPolyMaster || m_mode == kModePolyMaster)
        return;
    // The parameter is asked as well as m_mode because it can be ahead: m_mode follows it only
    // when UpdateRole next runs.
    m_calibration.Start(space, SampleRate(), SilenceFrames(), m_table);
    m_mode = kModeCalibrating;
}

void QndlTidelock::RenderCalibration(const float* input, float** outs, uint32_t frames) {
    if (frames == 0 || frames > m_signalFrames)
        return;
    uint32_t done = 0;
    // Each turn renders the stretch over which the calibration holds one voltage. If Run answers
    // 200 for a slice of 512 frames, the next turn carries on with the remaining 312. The output
    // pointers are moved by done because RenderOutputs writes from index 0.
    while (done < frames) {
        float* piece[kOutputCount];
        for (int n = 0; n < kOutputCount; ++n)
            piece[n] = outs[n] + done;
        if (m_calibration.Done()) {
            FinishCalibration();
            // The calibration can end in the middle of a slice; the rest is rendered as playback
            // so that no frames are left unwritten. Later slices go to playback through m_mode.
            RenderPlayback(piece, frames - done);
            return;
        }
        float voltage = 0.0f;
        const uint32_t n = m_calibration.Run(input + done, frames - done, m_table, voltage);
        // The step voltage as the pitch, gate open, envelopes at 1, trigger off, velocity 0.
        const MatrixSignals signals{
            voltage,
            m_settings.gateOpen,
            0.0f,
            false,
            SliceSignal(),
            {SliceSignal::Holding(1.0f), SliceSignal::Holding(1.0f), SliceSignal::Holding(1.0f)},
            SliceSignal::Holding(m_settings.triggerOff)};
        RenderOutputs(signals, piece, n, OutputPass::Calibration);
        done += n;
    }
}

void QndlTidelock::FinishCalibration() {
    // Done before the mode changes, because RenderCalibration goes straight on to playback with
    // this table.
    m_table.OctaveFill();
    m_mode = kModePlayback;
    // The name is the main thread's: it takes "<>" at its next read; the time stamp is now.
    m_calibrationNamePending.store(true, std::memory_order_release);
    m_timeStamp.store(QN::HostTimeNanos(), std::memory_order_relaxed);
    // Comes last, so a listener that reads the name at once finds the pending flag already set.
    NotifyPropertyListeners(kCalibrationNameProperty, 0, 0);
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

void QndlTidelock::HandleAsynchronousMessageQueueItem(const QN::MessageQueueItem* item) {
    if (!item)
        return;
    if (item->type == QN::kMessageTypeMIDI) {
        // A message can arrive here before any block has been processed, so the settings and the
        // role are brought up to date first. In a master or during calibration the MIDI is then
        // dropped.
        PrepareBlock();
        if (PlaysItsOwnNotes())
            HandleMessageQueueItemPlayback(*item);
        return;
    }
    if (item->type != QN::kMessageTypeCommand)
        return;
    // A command carries the id of the property that asked for it. Unknown ids are ignored.
    switch (item->CommandWord()) {
    case kHalvardCalibrationProperty: m_table.LoadHalvard(); break;
    case kDunnetCalibrationProperty: m_table.LoadDunnet(); break;
    case kResetProperty: m_voice.Reset(); break;
    case kCalibrateNotesProperty: StartCalibration(SelfCalibration::Space::Notes); break;
    case kCalibrateFrequencyProperty: StartCalibration(SelfCalibration::Space::Frequency); break;
    default: break;
    }
}

// Plays the instance's own MIDI and also, through HandlePolyMarker, what a voice receives from its
// master, so a change here affects both.
void QndlTidelock::HandleMessageQueueItemPlayback(const QN::MessageQueueItem& item) {
    if (item.type != QN::kMessageTypeMIDI)
        return;
    const int data1 = item.data1 & 0x7F;
    const int data2 = item.data2 & 0x7F;
    switch (item.status & 0xF0) {
    case 0x90:
        if (data2 > 0) {
            // Passing *this makes this object the pitch source: the voice asks NotePitch for the
            // note's pitch, and an answer of false means the note is not to start.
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
    // With Scala inactive the pitch is left as the caller set it and the status text stays empty,
    // which also clears the text of an earlier note.
    const bool start = !m_scalaActive || ScalaPitch(note, pitch, text);
    PublishNoteStatus(text);
    return start;
}

bool QndlTidelock::ScalaPitch(int note, float& pitch, char (&text)[kNoteStatusCapacity]) const {
    const TuningRecords& tuning = m_audioTuning[m_audioTuningIndex];
    double frequency = 0.0;
    // A failed calculation does not silence the note: it plays at its plain note number, and the
    // status text says so.
    if (ScalaCalculateFrequency(note, &frequency, &tuning.scale, &tuning.map) != 0 || !std::isfinite(frequency) ||
        frequency < 0.0) {
        std::snprintf(text, sizeof(text), "%3d: Error", note);
        pitch = static_cast<float>(note);
        return true;
    }
    // A frequency of 0 marks a key the map leaves out. It must be caught before the logarithm
    // below, which would give minus infinity.
    if (frequency == 0.0) {
        std::snprintf(text, sizeof(text), "%3d: Unmapped key", note);
        return false;
    }
    // Turns the frequency into a fractional note number with A4 = 440 Hz at 69: 880 Hz gives 81,
    // 220 Hz gives 57, and frequencies between semitones give fractions.
    pitch = static_cast<float>(12.0 * std::log2(frequency / 440.0) + 69.0);
    std::snprintf(text, sizeof(text), "%3d: %lfHz", note, frequency);
    return true;
}

void QndlTidelock::PublishNoteStatus(const char* text) {
    StatusText current;
    // An unchanged text is not set again, which spares a property change at each repeated note. If
    // the record cannot be read at this moment, the text is set anyway.
    if (m_noteStatus.TryRead(current) && std::strncmp(current.text, text, kNoteStatusCapacity) == 0)
        return;
    // The length includes the terminating zero.
    AudioUnitSetProperty(this, kNoteStatusProperty, 0, 0, text, static_cast<uint32_t>(std::strlen(text) + 1));
}

// ---------------------------------------------------------------------------------------------
// Displays

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const {
    // The same ids get the text "Off" in GetParameterStringFromValue, so the two conditions must
    // be changed together.
    const bool smoothing = id >= kFirstOutputSmoothing && id < kFirstOutputSmoothing + kOutputCount;
    return id == kOSCPortOffset || smoothing ? 0x200000 : 0;
}

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const int id = static_cast<int>(request.inParamID);
    const bool smoothing = id >= kFirstOutputSmoothing && id < kFirstOutputSmoothing + kOutputCount;
    if (id != kOSCPortOffset && !smoothing)
        return false;
    // A null inValue asks about the parameter's current value.
    const float value = request.inValue ? *request.inValue : GetParameter(id);
    if (id == kOSCPortOffset ? value == 0.0f : SmoothingShowsOff(value))
        request.outString = "Off";
    // True is also returned when the value is not off; outString is then left untouched.
    return true;
}

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    const QN::ValueStrings* names = ParameterValueNames(static_cast<int>(id));
    return AnswerValueStrings(names, scope, id, out);
}

} // namespace QndlTidelockVoiceController
