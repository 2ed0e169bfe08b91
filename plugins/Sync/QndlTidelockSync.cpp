/*
 * Joins the host transport to the clock and the output stage. At the start of a block PreRender
 * brings the settings up to date and lets m_clock look for a start, stop or loop; Render then has
 * the clock cut the slice into runs of constant levels, which m_outputs turns into samples.
 * m_timing and m_outputSettings are the shared set-up, remade only when a parameter or the sample
 * rate has moved. The remaining methods answer the host's questions about names and displayed
 * values.
 */
#include "plugins/Sync/QndlTidelockSync.h"

#include "plugins/transport/TransportContext.h"
#include "runtime/au/ParameterDisplay.h"
#include "runtime/au/ParameterIndex.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace QndlTidelockSync {

QndlTidelock::QndlTidelock(bool instrument)
: QndlTidelockBase(2, 2, instrument, kOSCPortOffset, kPresetCount, qnPresets, kParameterCount, astParamInfos, -1) {
    // Within a constructor a virtual call reaches this class's own version, so the clock and
    // outputs start out reset.
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(false); }
FUnknown* QndlTidelock::createInstanceVsti(void*) { return QndlTidelockBase::Create<QndlTidelock>(true); }

// The host's start-up call, which sets up the buses; the overload without arguments resets the
// playing state.
tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    return InitializeWithBuses(context, SpeakerArr::kStereo);
}

void QndlTidelock::initialize() {
    m_clock.Reset();
    m_outputs.Reset();
    m_timing = SyncTiming();
    m_outputSettings = SyncOutputSettings();
    // The settings have just gone back to their defaults while m_settingsRate is kept. Without
    // forgetting the stamp, ReadSettings could find nothing changed and leave the defaults in
    // force.
    m_settingsStamp.Forget();
    QndlTidelockBase::initialize();
}

float QndlTidelock::SampleRate() const {
    const double rate = processSetup.sampleRate;
    // A rate that is zero, negative, NaN or 10 MHz and above falls back to 44100, so the divisions
    // and sample counts built on it stay usable.
    return rate > 0.0 && rate < 1.0e7 ? static_cast<float>(rate) : 44100.0f;
}

int QndlTidelock::ReadIndex(int id, int lowest, int highest) const {
    return QN::ParameterIndex(GetParameter(id), lowest, highest);
}

float QndlTidelock::ReadLevel(int id) const { return QN::ParameterWithin(GetParameter(id), -1.0f, 1.0f); }

float QndlTidelock::ReadMs(int id) const { return QN::ParameterWithin(GetParameter(id), 0.0f, 100.0f); }

void QndlTidelock::ReadSettings() {
    // The generation is taken before the reads: a change during them is seen next time.
    const bool settingsChanged = m_settingsStamp.Renew(SettingsGeneration());
    const float rate = SampleRate();
    // The rate is compared too, because the trigger lengths below are stored in samples.
    if (!settingsChanged && rate == m_settingsRate)
        return;
    m_settingsRate = rate;

    SyncTiming& t = m_timing;
    const int type = ReadIndex(kDINsyncType, 0, 3);
    t.clockOn = type != kTypeOff;
    // Except for the custom type, the type number counts multiples of 24 pulses per quarter: 1
    // gives 24, and 0 gives none.
    const double rateQuarter = type == kTypeCustom ? ReadIndex(kPPQN, 1, 96) : 24.0 * type;
    const double division = std::ldexp(1.0, -ReadIndex(kDivisor, 0, 6));
    // For example 24 pulses, a divisor index of 1 and 3 from kMultiplier give 24 * 0.5 / 3 = 4
    // pulses per quarter.
    t.pulsesPerQuarter = t.clockOn ? rateQuarter * division / ReadIndex(kMultiplier, 1, 96) : 0.0;
    t.offsetSeconds = QN::ParameterWithin(GetParameter(kOffset), -100.0f, 100.0f) * 0.001f;
    // Has to follow pulsesPerQuarter, from which SetSwing derives the swing period.
    SetSwing(t, QN::ParameterWithin(GetParameter(kSwing), 0.0f, 100.0f), ReadIndex(kSwingType, 0, 1));
    // 5 ms at 48000 Hz is 240 samples. Zero means no limit: the clock then uses its own share of
    // the pulse period.
    t.triggerSamples = static_cast<int32_t>(ReadMs(kTriggerLength) * 0.001f * rate);
    t.firstDelay = ReadIndex(kFirstDelay, 0, 1) != 0;
    t.skipFirstClock = ReadIndex(kSkipFirstClock, 0, 1) != 0;
    t.runSignalType = ReadIndex(kRunSignalType, 0, 3);
    const int32_t runTrigger = static_cast<int32_t>(rate * 0.001f * ReadMs(kRunTriggerLength));
    // At least one sample, so a length of 0 ms still gives an edge.
    t.runTriggerSamples = runTrigger > 1 ? runTrigger : 1;
    t.runBeatsPeriod = 0;
    const float beats = GetParameter(kRunBeats);
    if (t.runSignalType != kRunLevel && beats > 0.0f) {
        const double quarters =
            (beats < 128.0f ? beats : 128.0f) * 4.0 * std::ldexp(1.0, -ReadIndex(kRunBeatDivisor, 0, 2));
        // In pulses: 4 beats at divisor index 0 are 16 quarters, or 384 pulses at 24 per quarter.
        // A result below one pulse becomes 0, which turns the repeat off.
        t.runBeatsPeriod = static_cast<int64_t>(std::trunc(quarters * t.pulsesPerQuarter));
    }

    SyncOutputSettings& o = m_outputSettings;
    o.mode = ReadIndex(kHardwareMode, 0, 2);
    o.clockOn = t.clockOn;
    o.clockTarget = ReadIndex(kClockOutput, 0, kTargetCount - 1);
    o.runTarget = ReadIndex(kRunOutput, 0, kTargetCount - 1);
    o.clockLow = ReadLevel(kClockLow);
    o.clockHigh = ReadLevel(kClockHigh);
    o.runLow = ReadLevel(kRunLow);
    o.runHigh = ReadLevel(kRunHigh);
    o.muteClocks = ReadIndex(kMuteClocks, 0, 1) != 0;
    o.fsk = ReadIndex(kEnableFSK, 0, 1) != 0;
    o.scale = QndlTidelockExpander::CategoryScale(ReadIndex(kInterfaceCategory, 0, 1));
}

bool QndlTidelock::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    // The edges see this block's settings (the first block has read none before).
    ReadSettings();
    // Once per block, before any slice is rendered, since start, stop and loop are found by
    // comparing with the previous block.
    m_clock.ReadTransport(QndlTidelockGlobals::ReadTransportContext(m_processContext), m_timing, frames);
    return true;
}

// Parameters may have moved since PreRender; if none did, this costs only the comparison.
void QndlTidelock::DoPrecomps(uint32_t) { ReadSettings(); }

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

void QndlTidelock::Render(const float** ins, float** outs, uint32_t frames) {
    if (frames == 0)
        return;
    const float rate = SampleRate();
    // The clock calls back once per run, with offset counted from the slice's start, so input and
    // output pointers move along together.
    m_clock.Render(m_timing, rate, frames, [&](uint32_t offset, uint32_t length, bool clockHigh, bool runLevel) {
        m_outputs.Render(m_outputSettings, clockHigh, runLevel, rate, ins[0] + offset, ins[1] + offset,
                         outs[0] + offset, outs[1] + offset, length);
    });
    // Stored after the whole slice, so the editor gets the last bytes rather than those of each
    // run.
    if (m_outputSettings.mode != kModeDC)
        QN::StoreExpanderBytesRelaxed(m_dataToGui, m_outputs.LastBytes());
}

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    const QN::ValueStrings* names = id < kParameterCount ? ParameterValueNames(static_cast<int>(id)) : nullptr;
    return AnswerValueStrings(names, scope, id, out);
}

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const {
    // Uses the same test as GetParameterStringFromValue, so the flagged parameters are the ones
    // answered there.
    return id < kParameterCount && ShowsOffAtZero(static_cast<int>(id)) ? 0x200000 : 0;
}

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const int id = static_cast<int>(request.inParamID);
    if (request.inParamID >= kParameterCount || !ShowsOffAtZero(id))
        return false;
    return QN::OffAtZero(request, GetParameter(id));
}

} // namespace QndlTidelockSync
