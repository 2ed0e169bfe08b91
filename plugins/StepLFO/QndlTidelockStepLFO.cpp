/*
 * Plays two step sequences as periodic signals, each added to or multiplied with a chosen input.
 * PreRender readies a block: it rebuilds the settings when parameters changed, then sets each
 * channel's phase and speed from the host's timing. Notes and trigger inputs go through
 * HandleTriggerAndReset, which moves a channel between steps, and Render cuts the block at input
 * events so that KernelProcess runs the samples between them. The values that sound are in m_live,
 * shared by parameters, editor and kernel; steps rewritten by the shift register return to the
 * parameters when the transport stops or the register is switched off.
 */
#include "plugins/StepLFO/QndlTidelockStepLFO.h"

#include "plugins/dsp/FiniteSample.h"
#include "plugins/dsp/RelaxedAccess.h"
#include "plugins/dsp/TempoPeriod.h"
#include "plugins/transport/TransportContext.h"
#include "runtime/au/CAAUParameter.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cmath>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace QndlTidelockGlobals;

namespace QndlTidelockStepLFO {

namespace {

// An indexed setting as an integer in first..last (NaN as first).
int32_t Index(float value, int32_t first, int32_t last) {
    // The negated test also catches NaN, for which every comparison is false. The upper limit is
    // tested before the cast because converting an out-of-range float to an integer is undefined.
    // In between, adding 0.5 rounds to the nearest: 2.6 becomes 3.
    if (!(value > static_cast<float>(first)))
        return first;
    return value >= static_cast<float>(last) ? last : static_cast<int32_t>(value + 0.5f);
}

constexpr uint32_t kEditBytes = sizeof(RegisterEditMessage);

} // namespace

QndlTidelock::QndlTidelock()
: QndlTidelockBase(6, 2, false, kOSCPortOffset, 1, qnPresets, kParameterCount, StepLFOParameterTable(), -1), m_live(),
  m_editQueue(QN::MessageQueue::kDefaultSlots, kEditBytes), m_hostEdits(*this) {
    // The base constructor cannot reach this class's override, so the channels and triggers are
    // put in their starting state here.
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

// If the base fails, no bus is added and the edit relay is not started. The inputs add up to 2 + 4
// * 1 = 6 channels, the count given to the base constructor and the reach of the input selectors 1
// to 6.
tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    const tresult result = QndlTidelockBase::initialize(context);
    if (result != kResultOk)
        return result;
    addEventInput(STR16("MIDI in"), 16);
    addAudioInput(STR16("MainInput"), SpeakerArr::kStereo);
    addAudioInput(STR16("AuxInput1"), SpeakerArr::kMono);
    addAudioInput(STR16("AuxInput2"), SpeakerArr::kMono);
    addAudioInput(STR16("AuxInput3"), SpeakerArr::kMono);
    addAudioInput(STR16("AuxInput4"), SpeakerArr::kMono);
    addAudioOutput(STR16("Output"), SpeakerArr::kStereo);
    m_hostEdits.Start(context);
    return result;
}

tresult PLUGIN_API QndlTidelock::terminate() {
    // Stopped before the base is torn down, the reverse of the order in initialize.
    m_hostEdits.Stop();
    return QndlTidelockBase::terminate();
}

tresult PLUGIN_API QndlTidelock::setParamNormalized(ParamID id, ParamValue value) {
    const tresult result = QndlTidelockBase::setParamNormalized(id, value);
    if (id >= static_cast<ParamID>(kParameterCount) || !std::isfinite(value))
        return result;
    float* target = nullptr;
    // One range covers both channels, which needs the right ids to follow the left ones directly,
    // as Steps(1) follows Steps(0) in m_live. With 96 steps, an offset of 96 is the first right
    // step. The DAC weights below are laid out the same way.
    if (id >= kFirstStepL && id < kFirstStepR + kStepCount)
        target = m_live + (id - kFirstStepL);
    else if (id >= kFirstDacBitL && id < kFirstDacBitR + kDacBitCount)
        target = Weights(0) + (id - kFirstDacBitL);
    if (!target)
        return result;
    // As the base stores it: limited to 0..1, converted through single precision.
    const ParamValue limited = value < 0 ? 0 : value > 1 ? 1 : value;
    // The result has to match the stored parameter exactly: WriteBackStepValues compares the two
    // with ==, so a difference in the last digit would be reported to the host as an edit.
    const QndlParamInfo& info = ParameterTable()[id];
    RelaxedStore(*target, NormalizedToPlain(info.unit, info.min, info.max, static_cast<float>(limited)));
    return result;
}

// The base goes first because the live arrays are then copied from the restored parameters.
// Without the copy the old pattern would keep sounding, and the next write-back would put it over
// the restored one.
void QndlTidelock::RestoreState(const ChunkyChunkReader& reader) {
    QndlTidelockBase::RestoreState(reader);
    for (int n = 0; n < 2 * kStepCount; ++n)
        RelaxedStore(m_live[n], GetParameter(kFirstStepL + n));
    for (int b = 0; b < 2 * kDacBitCount; ++b)
        RelaxedStore(Weights(0)[b], GetParameter(kFirstDacBitL + b));
}

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    const QN::ValueStrings* names = ParameterValueNames(static_cast<int>(id));
    return AnswerValueStrings(names, scope, id, out);
}

OSStatus QndlTidelock::GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size,
                                       uint8_t& writable) {
    // The step and weight properties report the size of a pointer, not of the arrays, since
    // GetProperty hands out an address.
    switch (id) {
    case kRegisterEditProperty:
        size = kEditBytes;
        writable = 1;
        return kAudioNoError;
    case kStepValuesProperty:
    case kStepValuesProperty + 1:
    case kDACWeightsProperty:
    case kDACWeightsProperty + 1:
        size = sizeof(void*);
        writable = 0;
        return kAudioNoError;
    default: return QndlTidelockBase::GetPropertyInfo(id, scope, element, size, writable);
    }
}

// The caller gets the live array itself, not a snapshot, so it sees later changes without asking
// again. The address holds only as long as this object exists.
OSStatus QndlTidelock::GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) {
    const float* address = nullptr;
    switch (id) {
    case kStepValuesProperty:
    case kStepValuesProperty + 1: address = Steps(static_cast<int>(id - kStepValuesProperty)); break;
    case kDACWeightsProperty:
    case kDACWeightsProperty + 1: address = Weights(static_cast<int>(id - kDACWeightsProperty)); break;
    default: return QndlTidelockBase::GetProperty(id, scope, element, data);
    }
    if (!data)
        return kAudioUnitErr_InvalidProperty;
    // Copies the pointer's own bytes, so data need not be aligned for a pointer.
    std::memcpy(data, &address, sizeof(address));
    return kAudioNoError;
}

// Success means queued, not applied: the fields are looked at only when DrainRegisterEdits runs. A
// message for channel 5, for example, is accepted here and dropped there.
OSStatus QndlTidelock::SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) {
    if (id != kRegisterEditProperty || scope != 0)
        return QndlTidelockBase::SetProperty(id, scope, element, data, size);
    if (!data || size != kEditBytes)
        return kAudioUnitErr_InvalidProperty;
    // A full queue drops the edit; the writer hears that it was not taken.
    if (!m_editQueue.WriteSysEx(static_cast<const uint8_t*>(data), kEditBytes))
        return kAudioUnitErr_InvalidParameter;
    return kAudioNoError;
}

void QndlTidelock::initialize() {
    m_wasPlaying = false;
    for (SchmittTrigger& trigger : m_schmitt)
        trigger = SchmittTrigger();
    for (Channel& channel : m_channels)
        channel = Channel();
    for (float& value : m_live)
        RelaxedStore(value, 0.0f);
    // The channels have just lost their settings, so the stamp must go too; otherwise unchanged
    // parameters would leave them at their defaults.
    m_settings.Forget();
    QndlTidelockBase::initialize();
}

void QndlTidelock::WriteBackStepValues(int c) {
    const int first = c == 0 ? kFirstStepL : kFirstStepR;
    float* steps = Steps(c);
    for (int n = 0; n < kStepCount; ++n) {
        const float live = RelaxedLoad(steps[n]);
        // A step that is not finite plays as 0 in the kernel and is kept out of the parameter,
        // which holds its last value. Equal steps are skipped so that the host hears only of real
        // changes.
        if (!std::isfinite(live) || live == GetParameter(first + n))
            continue;
        // The plug-in's own parameter store (atomic, no lock); the mirror then holds the value
        // as the parameter keeps it, so an unchanged step never differs again.
        SetParameter(first + n, live);
        m_hostEdits.Mark(static_cast<uint32_t>(first + n));
    }
}

void QndlTidelock::SetUpRandom(int c) {
    StepSettings& s = m_channels[c].settings;
    // The six register settings are read at consecutive ids from r, the four DAC settings from d,
    // so the parameter order must stay as it is.
    const int r = kRandomEnableL + c * kRandomStride;
    const bool enabled = GetParameter(r) != 0.0f;
    if (!enabled) {
        // The flag still holds the state of the previous set-up, so the write-back happens once,
        // on the change from on to off. The other register settings may go stale while it is off,
        // since the kernel uses them only when the flag is set.
        if (s.randomEnabled) {
            s.randomEnabled = false;
            WriteBackStepValues(c);
        }
        return;
    }
    s.randomEnabled = true;
    RegisterSettings& random = s.random;
    random.rotateLeft = Index(GetParameter(r + 1), 0, 1) != 0;
    s.setNext = GetParameter(r + 2) != 0.0f;
    random.length = Index(GetParameter(r + 3), 1, kRegisterMaxLength);
    random.dacBits = Index(GetParameter(r + 4), 1, kDacMaxBits);
    random.randomness = GetParameter(r + 5);
    const int d = kDacEnableL + c * kDacStride;
    random.dacEnabled = GetParameter(d) != 0.0f;
    if (random.dacEnabled) {
        random.dacBipolar = Index(GetParameter(d + 3), 0, 1) != 0;
        const auto mode = static_cast<DacScaleMode>(Index(GetParameter(d + 1), 0, 2));
        // Kept because PreRender recomputes the scale every block in the Dynamic mode; in the
        // other modes the scale made here stands until the next set-up.
        m_channels[c].dacScaleMode = mode;
        random.dacScale = DacScale(mode, GetParameter(d + 2), random.dacBits, Weights(c));
    }
}

void QndlTidelock::SetUpFromParameters(float sampleRate) {
    int sync[2];
    for (int c = 0; c < 2; ++c) {
        const int base = c * kChannelStride;
        Channel& channel = m_channels[c];
        StepSettings& s = channel.settings;
        // The parameters count steps from 1, the code from 0. Start 95 with length 10 gives
        // startStep 94 and last 103, cut to 95, so two steps play. Start 20 with end step 5 gives
        // last 4, raised to 19, so one step plays.
        s.startStep = Index(GetParameter(base + kStartStepL), 1, kStepCount) - 1;
        int32_t last = Index(GetParameter(base + kLengthModeL), 0, 1) == 0
                           ? s.startStep + Index(GetParameter(base + kLengthInStepsL), 1, kStepCount) - 1
                           : Index(GetParameter(base + kEndStepL), 1, kStepCount) - 1;
        if (last < s.startStep)
            last = s.startStep;
        if (last > kStepCount - 1)
            last = kStepCount - 1;
        // At least 1, and startStep + stepCount stays within kStepCount. The divisions by
        // stepCount and the kernel's array accesses rely on both.
        s.stepCount = last - s.startStep + 1;
        channel.swingPercent = GetParameter(base + kSwingL);
        channel.swingType = GetParameter(base + kSwingTypeL);
        channel.swingGrid = SwingGrid(channel.swingType);
        sync[c] = Index(GetParameter(base + kSyncL), 0, kSyncTrigTempo);

        // In "Step" speed mode the tempo period is one step and "Speed" is steps per second.
        const bool stepSpeed = Index(GetParameter(base + kSpeedModeL), 0, 1) == 1;
        channel.phaseOffset = PhaseCycles(GetParameter(base + kPhaseL));
        channel.periodQuarters = TempoPeriodQuarters(GetParameter(base + kBeatsL), GetParameter(base + kBeatDivisorL),
                                                     GetParameter(base + kTripletL) != 0.0f);
        channel.freeFrequency = FreeFrequency(GetParameter(base + kSpeedL), GetParameter(base + kSpeedMultiplierL));
        if (stepSpeed) {
            // The rest of the code counts in whole cycles. With 16 steps, a quarter-note step
            // becomes a cycle of 16 quarters, and 8 steps per second become 0.5 Hz.
            channel.periodQuarters *= s.stepCount;
            channel.freeFrequency /= s.stepCount;
        }

        channel.offset = GetParameter(base + kOffsetL);
        channel.multiplier = GetParameter(base + kMultiplierL);
        s.bipolar = Index(GetParameter(base + kRangeModeL), 0, 1) == 1;
        s.linear = Index(GetParameter(base + kInterpolationL), 0, 1) == 1;
        s.warp = AsymmetryWarp::FromPercent(GetParameter(base + kAsymmetryL));
        // The kernel computes (x * product + constant) * cv + x * input, where cv is the scaled
        // and offset step. With x = 0.5 and cv = 0.2, mode 0 adds them to 0.7, mode 1 multiplies
        // them to 0.1, and mode 2 adds the product to the input for 0.6.
        switch (Index(GetParameter(base + kInputModeL), 0, 2)) {
        case 1:
            s.inputWeight = 0.0f;
            s.constantWeight = 0.0f;
            s.productWeight = 1.0f;
            break;
        case 2:
            s.inputWeight = 1.0f;
            s.constantWeight = 0.0f;
            s.productWeight = 1.0f;
            break;
        default:
            s.inputWeight = 1.0f;
            s.constantWeight = 1.0f;
            s.productWeight = 0.0f;
            break;
        }
        const int inputs = kSignalInputL + c * kInputStride;
        channel.signalInput = Index(GetParameter(inputs), 0, 6);
        channel.triggerInput = Index(GetParameter(inputs + 1), 0, 6);
        channel.resetInput = Index(GetParameter(inputs + 2), 0, 6);
        // From percent to a fraction of a step: 50 becomes 0.5, and the step value drops to 0 in
        // the second half of the step.
        s.gateLength = GetParameter(c == 0 ? kGateLengthL : kGateLengthR) * 0.01f;
        const int notes = kResetByNoteL + c * kNoteStride;
        channel.resetStyle = Index(GetParameter(notes), 0, kResetClosest);
        channel.resetNoteMin = Index(GetParameter(notes + 1), 0, 127);
        channel.resetNoteMax = Index(GetParameter(notes + 2), 0, 127);
        channel.triggerNoteMin = Index(GetParameter(notes + 3), 0, 127);
        channel.triggerNoteMax = Index(GetParameter(notes + 4), 0, 127);
        SetUpRandom(c);
        channel.smoother.Update(GetParameter(base + kSmoothingL), sampleRate);
    }
    // A channel in quadrature follows the other one, which is set up first; with both in
    // quadrature the left one leads, running free.
    const bool follows[2] = {sync[0] == kSyncQuadrature && sync[1] != kSyncQuadrature, sync[1] == kSyncQuadrature};
    // Left in quadrature, it would take its phase from the right channel, which in turn takes its
    // phase from the left.
    if (sync[0] == kSyncQuadrature && follows[1])
        sync[0] = kSyncFree;
    for (int c = 0; c < 2; ++c) {
        m_channels[c].settings.syncMode = sync[c];
        m_channels[c].follows = follows[c];
    }
}

// Sets the channel's frequency and, where the mode dictates it, its phase at the start of the
// block. Free and tempo modes keep the phase they have run to. In quadrature, other must already
// be timed for this block, which the two passes in PreRender ensure.
void QndlTidelock::SetUpTiming(int c, const HostTiming& timing, const Channel& other) {
    Channel& channel = m_channels[c];
    StepSettings& s = channel.settings;
    StepState& state = channel.state;
    const int32_t sync = s.syncMode;
    const double phase = channel.phaseOffset;
    double f = 0.0;
    switch (sync) {
    case kSyncTempo:
    case kSyncTransport:
    case kSyncTrigTempo: {
        const double period = channel.periodQuarters;
        f = TempoFrequency(timing.tempo, period);
        if (sync == kSyncTransport && timing.playing) {
            double v = timing.position;
            if (channel.swing.swingPoint >= 0.0f)
                v = SwungPosition(v, channel.swing.swingPoint, channel.swingGrid);
            // Derived afresh from the host's position each block, so the channel cannot drift and
            // follows jumps of the song position. Without swing or a reset offset, position 5 in a
            // period of 4 quarters with a phase of 0.5 cycles gives 0.75.
            state.phase = Fraction(PositionInPeriod(v, period) + state.transportOffset + phase);
        }
        break;
    }
    case kSyncQuadrature:
        state.phase = Fraction(other.state.phase + phase);
        f = other.frequency;
        break;
    default: f = channel.freeFrequency; break;
    }
    if (sync == kSyncTransport && !timing.playing) {
        // Stopped, the channel stands at the cycle's start, already for a channel that follows it
        // in quadrature.
        state.phase = 0.0;
        // A reset still waiting would otherwise take effect at the first step change after the
        // next start.
        state.resetPending = false;
    }
    channel.frequency = f;
    const double sampleRate = processSetup.sampleRate;
    // Cycles per sample: 2 Hz at 48000 is about 0.0000417. An unusable sample rate gives 0, which
    // holds the phase instead of spreading infinity or NaN.
    s.tempoIncrement = sampleRate > 0.0 && std::isfinite(sampleRate) ? f * (1.0 / sampleRate) : 0.0;
    // In trigger modes the kernel sets the increment to 0 at the end of a step and a trigger
    // restores it. Overwriting it here would set a waiting channel going again at every block.
    if (!IsTriggerMode(sync))
        state.increment = s.tempoIncrement;
}

bool QndlTidelock::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    const HostTiming timing = ReadHostTiming(m_processContext);
    // Comparing with the previous block makes this happen once per stop, not in every stopped
    // block.
    if (!timing.playing && m_wasPlaying) {
        WriteBackStepValues(0);
        WriteBackStepValues(1);
    }
    m_wasPlaying = timing.playing;
    const float sampleRate = static_cast<float>(processSetup.sampleRate);
    if (m_settings.Renew(SettingsGeneration()))
        SetUpFromParameters(sampleRate);

    // The transport and what follows from it, and the live weights, every block.
    for (Channel& channel : m_channels)
        channel.swing = SetupSwing(timing, channel.swingPercent, channel.swingType, sampleRate);
    // The first pass times the channels that stand alone, the second the one that follows. With
    // the left in quadrature and the right on tempo, the right goes first despite its higher
    // index. Swing is set up before both, since SetUpTiming reads it.
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 0; c < 2; ++c)
            if (m_channels[c].follows == (pass == 1))
                SetUpTiming(c, timing, m_channels[1 - c]);
    for (int c = 0; c < 2; ++c) {
        Channel& channel = m_channels[c];
        StepSettings& s = channel.settings;
        // Copied back from the channel every block because a stopped transport zeroes the kernel's
        // copies below; without this the channel would stay silenced after a restart.
        s.offset = channel.offset;
        s.multiplier = channel.multiplier;
        const bool transport = s.syncMode == kSyncTransport;
        if (transport && !timing.playing) {
            // Stopped: the channel adds nothing to its input (the running increment keeps the tempo
            // value; the phase stood at 0 with the timing).
            s.tempoIncrement = 0.0;
            // With both at 0 the kernel's formula leaves x * inputWeight: the plain input in modes
            // 0 and 2, silence in mode 1.
            s.offset = 0.0f;
            s.multiplier = 0.0f;
        }
        // The offset that resets have built up lasts for one run of the transport, so the next
        // start lines up with the host's position again.
        if (!(transport && timing.playing))
            channel.state.transportOffset = 0.0;
        // The editor writes the weights directly, without a parameter change.
        RegisterSettings& random = s.random;
        if (s.randomEnabled && random.dacEnabled && channel.dacScaleMode == DacScaleMode::Dynamic)
            random.dacScale = DacScale(DacScaleMode::Dynamic, 0.0f, random.dacBits, Weights(c));
    }
    return true;
}

// The reset is handled before the trigger, which matters when both come at once in a trigger mode.
// A delayed reset is then taken up by that same trigger and lands on the start phase; an immediate
// one goes to the start phase and the trigger moves on to the step after it.
void QndlTidelock::HandleTriggerAndReset(int c, bool trigger, bool reset) {
    Channel& channel = m_channels[c];
    const StepSettings& s = channel.settings;
    StepState& state = channel.state;
    const double count = static_cast<double>(s.stepCount);
    const double phase0 = channel.phaseOffset;
    // The step a phase plays, found as the kernel finds it, so the kernel sees no step change.
    auto stepAt = [&](double phase) {
        float position = 0.0f;
        return s.startStep + StepOfPhase(s, Fraction(phase), position);
    };
    if (reset) {
        if (IsTriggerMode(s.syncMode)) {
            // Delayed means waiting for the next trigger; otherwise the first step starts playing
            // at once, with its increment restored.
            if (channel.resetStyle == kResetDelayed) {
                state.pendingPhase = phase0;
                state.resetPending = true;
            } else {
                state.phase = phase0;
                state.currentStep = stepAt(state.phase);
                state.increment = s.tempoIncrement;
            }
        } else if (s.syncMode == kSyncTransport) {
            // The number of the step now playing, before any warp. With 8 steps and phase 0.45 the
            // product is 3.6, so g is 3, and as 0.6 is past the middle, "closest" picks the
            // delayed reset.
            const double g = std::floor(state.phase * count);
            int32_t style = channel.resetStyle;
            if (style == kResetClosest)
                style = state.phase * count - g > 0.5 ? kResetDelayed : kResetInstant;
            if (style == kResetDelayed) {
                state.pendingPhase = phase0;
                // In that example the offset changes by (-1 - 3) / 8 = -0.5. The next step begins
                // at phase 0.5, so the cycle starts over exactly there. The kernel takes up the
                // pending values at the step change.
                state.pendingOffset = state.transportOffset + (-1.0 - g) / count;
                state.resetPending = true;
            } else if (style == kResetInstant) {
                // Goes back by whole steps, keeping the place within the step and so the grid:
                // phase 0.4125 of 8 steps moves by 3 / 8 to 0.0375. The new offset counts from the
                // next time SetUpTiming derives the phase.
                state.transportOffset -= g / count;
            } else {
                // Makes the present moment the start of the cycle, even between two grid lines.
                state.transportOffset -= state.phase;
            }
        } else {
            state.phase = phase0;
        }
    }
    if (trigger) {
        if (state.resetPending) {
            state.phase = state.pendingPhase;
            state.resetPending = false;
        } else {
            // On to the next step's boundary: with 8 steps, phase 0.3 lies in step 2 and moves to
            // 3 / 8 = 0.375. From the last step it returns to 0.
            state.phase = NextStepPhase(state.phase, s.stepCount);
        }
        // If the old step stayed recorded, the first sample would count as a step change, and in a
        // trigger mode the channel would stop again at once.
        state.currentStep = stepAt(state.phase);
        state.increment = s.tempoIncrement;
    }
}

void QndlTidelock::HandleNoteOn(int, uint8_t note, uint8_t) {
    const int32_t n = note;
    for (int c = 0; c < 2; ++c) {
        const Channel& channel = m_channels[c];
        // The style kResetOff blocks notes only; Render passes on a reset input without asking for
        // it. Both ends of a note range belong to it, and a range whose minimum is above its
        // maximum matches no note. One note may reset and trigger the same channel.
        const bool reset = channel.resetStyle != kResetOff && channel.resetNoteMin <= n && n <= channel.resetNoteMax;
        const bool trigger =
            IsTriggerMode(channel.settings.syncMode) && channel.triggerNoteMin <= n && n <= channel.triggerNoteMax;
        HandleTriggerAndReset(c, trigger, reset);
    }
}

void QndlTidelock::DrainRegisterEdits() {
    while (const QN::MessageQueueItem* item = m_editQueue.Read()) {
        // An item that does not fit is skipped, not left in the queue, so it cannot hold up the
        // ones behind it.
        if (item->type != QN::kMessageTypeSysEx || item->bytes.size() != kEditBytes)
            continue;
        RegisterEditMessage message;
        std::memcpy(&message, item->bytes.data(), kEditBytes);
        if (message.channel != 0 && message.channel != 1)
            continue;
        if (message.operation < kEditNone || message.operation > kEditToggle)
            continue;
        StepState& state = m_channels[message.channel].state;
        // Applied at once, as the register otherwise changes only at a step change. The stored
        // edit is then repeated by RegisterStep after each rotation, so a held "set" keeps its bit
        // on while the register turns.
        state.registerBits = ApplyRegisterEdit(state.registerBits, message.bit, message.operation);
        state.editChannel = message.channel;
        state.editBit = message.bit;
        state.editOp = message.operation;
    }
}

void QndlTidelock::KernelProcess(int c, const float* in, float* out, uint32_t offset, uint32_t n) {
    Channel& channel = m_channels[c];
    float* steps = Steps(c);
    const float* weights = Weights(c);
    // Settings and state in locals for the run, so the output stores cannot alias them.
    const StepSettings settings = channel.settings;
    auto run = [&](uint32_t start, uint32_t count, float rate) {
        const float* x = in + offset + start;
        // Taken and stored back per run, so that the next part of a swing split continues where
        // this one ended.
        StepState state = channel.state;
        channel.smoother.ProcessFrom(
            [&](uint32_t i) { return StepSample(settings, state, steps, weights, rate, BoundedSample(x[i])); },
            out + offset + start, count);
        channel.state = state;
    };
    if (n > 0) {
        // A negative swing point stands for no swing, and the whole slice runs at the normal rate.
        if (channel.swing.swingPoint < 0.0f)
            run(0, n, 1.0f);
        else
            SwingSplit(channel.swing, n, run);
    }
    StepState& state = channel.state;
    // Counted in steps with a fraction: start step 4 and position 2.5 give 6.5. An empty slice
    // reports the start step, but the last slice of a non-empty block has at least one sample, so
    // its value is the one that remains.
    const float playhead = (n > 0 ? state.position : 0.0f) + static_cast<float>(channel.settings.startStep);
    state.phase = Fraction(state.phase);
    QN::StoreRelaxed(m_dataToGui.stepPlayhead[c], playhead);
    QN::StoreRelaxed(m_dataToGui.registerBits[c], state.registerBits);
}

void QndlTidelock::Render(const float** ins, float** outs, uint32_t frames) {
    // Before any samples, so an edit is heard from the start of this block.
    DrainRegisterEdits();
    // Selector 0 means off and reads silence; 1 to 6 map to ins[0] to ins[5].
    auto input = [&](int32_t selector) { return selector > 0 ? ins[selector - 1] : SilenceBuffer(); };
    const float* signal[2] = {input(m_channels[0].signalInput), input(m_channels[1].signalInput)};
    const int32_t selectors[4] = {m_channels[0].triggerInput, m_channels[0].resetInput, m_channels[1].triggerInput,
                                  m_channels[1].resetInput};
    if (!selectors[0] && !selectors[1] && !selectors[2] && !selectors[3]) {
        for (int c = 0; c < 2; ++c)
            KernelProcess(c, signal[c], outs[c], 0, frames);
        return;
    }
    const float* sources[4] = {input(selectors[0]), input(selectors[1]), input(selectors[2]), input(selectors[3])};
    uint32_t start = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        bool fired[4] = {false, false, false, false};
        bool any = false;
        // All four are fed even after one has fired, because each trigger needs every sample to
        // keep track of its level. The order matches the selectors: trigger then reset for each
        // channel, hence 2 * c and 2 * c + 1 below.
        for (int t = 0; t < 4; ++t)
            if (selectors[t]) {
                fired[t] = m_schmitt[t].Feed(sources[t][i]);
                any = any || fired[t];
            }
        if (!any)
            continue;
        // Both channels are brought up to sample i even if only one has an event, since they share
        // start. For an event at sample 20 of 64, samples 0 to 19 play the old state and 20 to 63
        // the new one.
        for (int c = 0; c < 2; ++c)
            KernelProcess(c, signal[c], outs[c], start, i - start);
        for (int c = 0; c < 2; ++c)
            HandleTriggerAndReset(c, fired[2 * c], fired[2 * c + 1]);
        start = i;
    }
    // The rest after the last event, or the whole block if nothing fired.
    for (int c = 0; c < 2; ++c)
        KernelProcess(c, signal[c], outs[c], start, frames - start);
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const {
    // The same three ids that GetParameterStringFromValue answers for; the two lists have to
    // change together.
    return id == kOSCPortOffset || id == kSmoothingL || id == kSmoothingL + kChannelStride ? 0x200000 : 0;
}

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const int id = static_cast<int>(request.inParamID);
    if (id != kOSCPortOffset && id != kSmoothingL && id != kSmoothingL + kChannelStride)
        return false;
    // Without a value in the request, the text is for the parameter's current value.
    const float value = request.inValue ? *request.inValue : GetParameter(id);
    // Only "Off" is written here; for other values outString is left as it came, and the result is
    // still true.
    if (id == kOSCPortOffset ? value == 0.0f : SmoothingShowsOff(value))
        request.outString = "Off";
    return true;
}

} // namespace QndlTidelockStepLFO
