/*
 * Runs two oscillators whose outputs become the two audio channels. Each block, PreRender rebuilds
 * the parameter-derived settings if the settings generation has moved, then reads the transport,
 * works out the swing and gives each channel its frequency and starting phase. Render turns that
 * into samples and leaves phase and smoother state in the channel for the next block. A channel in
 * quadrature takes phase and frequency from its partner, so the partner has to be set up first.
 * Phases are counted in cycles, and the values for the editor go out through relaxed stores in
 * m_dataToGui.
 */
#include "plugins/LFO/QndlTidelockLFO.h"

#include "plugins/dsp/FiniteSample.h"
#include "plugins/dsp/TempoPeriod.h"
#include "plugins/transport/TransportContext.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace QndlTidelockGlobals;

namespace QndlTidelockLFO {

namespace {

// An indexed setting as an integer in 0..last (NaN as 0).
int Index(float value, int last) {
    // The negated comparison is what catches NaN: it fails every comparison, so it ends here with
    // the negative values.
    if (!(value > 0.0f))
        return 0;
    // The upper bound is tested as a float before the cast, because converting a float too large
    // for int is undefined. Adding a half rounds to the nearest: 1.4 gives 1, 1.5 gives 2.
    return value >= static_cast<float>(last) ? last : static_cast<int>(value + 0.5f);
}

} // namespace

QndlTidelock::QndlTidelock()
: QndlTidelockBase(2, 2, false, kOSCPortOffset, kPresetCount, qnPresets, kParameterCount, LFOParameterTable(), -1) {
    initialize();
}

QndlTidelock::~QndlTidelock() = default;

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    return InitializeWithBuses(context, SpeakerArr::kStereo);
}

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    const QN::ValueStrings* names = ParameterValueNames(static_cast<int>(id));
    return AnswerValueStrings(names, scope, id, out);
}

void QndlTidelock::initialize() {
    for (Channel& channel : m_channels)
        channel = Channel();
    // The channels were just reset to defaults, so the stamp must go too; otherwise PreRender
    // could take them as up to date and run on default settings.
    m_settings.Forget();
    QndlTidelockBase::initialize();
}

void QndlTidelock::SetUpFromParameters(float sampleRate) {
    // Both modes are collected before either is stored, since the quadrature rule below needs to
    // see the pair.
    int sync[2];
    for (int c = 0; c < 2; ++c) {
        // Most right-hand parameters sit kChannelStride after the left ones. Swing, smoothing and
        // note reset don't follow that spacing and are picked by channel instead.
        const int base = c * kChannelStride;
        Channel& channel = m_channels[c];
        sync[c] = Index(GetParameter(base + kSyncL), kSyncTransport2);
        const int swing = c == 0 ? kSwingL : kSwingR;
        channel.swingPercent = GetParameter(swing);
        // Relies on each swing type parameter coming directly after its swing parameter in the
        // enumeration.
        channel.swingType = GetParameter(swing + 1);
        channel.swingGrid = SwingGrid(channel.swingType);
        channel.phaseOffset = PhaseCycles(GetParameter(base + kPhaseL));
        channel.periodQuarters = TempoPeriodQuarters(GetParameter(base + kBeatsL), GetParameter(base + kBeatDivisorL),
                                                     GetParameter(base + kTripletL) != 0.0f);
        channel.freeFrequency = FreeFrequency(GetParameter(base + kSpeedL), GetParameter(base + kSpeedMultiplierL));
        LfoSettings& s = channel.settings;
        s.pulseWidth = GetParameter(base + kPulseWidthL) * 0.01f;
        s.sine = GetParameter(base + kSineL);
        s.triangle = GetParameter(base + kTriangleL);
        s.square = GetParameter(base + kSquareL);
        s.saw = GetParameter(base + kSawL);
        s.random = GetParameter(base + kRandomL);
        s.noise = GetParameter(base + kNoiseL);
        s.offset = GetParameter(base + kOffsetL);
        s.warp = AsymmetryWarp::FromPercent(GetParameter(base + kAsymmetryL));
        s.inputMode = Index(GetParameter(base + kInputModeL), kInputCombine);
        channel.smoother.Update(GetParameter(c == 0 ? kSmoothingL : kSmoothingR), sampleRate);
        channel.resetByNote = GetParameter(c == 0 ? kResetByNoteL : kResetByNoteR) != 0.0f;
    }
    // A channel in quadrature follows the other one, which is set up first. With both in
    // quadrature the left one leads, running free, and the right one follows it.
    const bool follows[2] = {sync[0] == kSyncQuadrature && sync[1] != kSyncQuadrature, sync[1] == kSyncQuadrature};
    if (sync[0] == kSyncQuadrature && follows[1])
        sync[0] = kSyncFree;
    for (int c = 0; c < 2; ++c) {
        m_channels[c].sync = sync[c];
        m_channels[c].follows = follows[c];
    }
}

void QndlTidelock::SetUpTiming(int c, const HostTiming& timing, const Channel& other) {
    Channel& channel = m_channels[c];
    LfoState& state = channel.state;
    const int sync = channel.sync;
    const double phase = channel.phaseOffset;
    // Stays at -1 in the modes without a fixed reference (tempo, free, start/stop), and the editor
    // receives it like that.
    double referencePhase = -1.0;
    double f = 0.0;
    switch (sync) {
    case kSyncTempo:
    case kSyncTransport:
    case kSyncTransport2: {
        const double period = channel.periodQuarters;
        f = TempoFrequency(timing.tempo, period);
        // Plain tempo sync takes only the speed from the host; its phase runs on from the last
        // block.
        if (sync == kSyncTempo)
            break;
        referencePhase = phase;
        // While playing, the phase is recomputed from the song position each block, so it follows
        // jumps and loops. When stopped, kSyncTransport runs on from its last phase at tempo
        // speed, whereas kSyncTransport2 still takes its phase from the position and stands still,
        // as its frequency becomes 0 below.
        if (timing.playing || sync == kSyncTransport2) {
            double v = timing.position;
            const float u = channel.swing.swingPoint;
            // A negative swing point means no swing, the same test that Render makes.
            if (u >= 0.0f)
                v = SwungPosition(v, u, channel.swingGrid);
            state.phase = Fraction(phase + PositionInPeriod(v, period));
        }
        if (sync == kSyncTransport2 && !timing.playing)
            f = 0.0;
        break;
    }
    case kSyncQuadrature:
        referencePhase = phase;
        // The partner's phase is the one it starts this block with, as no samples have been
        // rendered yet. With a partner at 0.9 and an offset of 0.25 this channel starts at 0.15.
        state.phase = Fraction(other.state.phase + phase);
        f = other.frequency;
        break;
    // The frequency stays 0, so the phase holds for the whole block at one end of the cycle: the
    // start while playing, just short of the wrap when stopped.
    case kSyncStartStop: state.phase = timing.playing ? 0.0 : 0.999999; break;
    default: f = channel.freeFrequency; break;
    }
    channel.frequency = f;
    const double sampleRate = processSetup.sampleRate;
    // Cycles per sample: 12 Hz at 48000 gives 0.00025. A zero or non-finite sample rate gives a
    // standing phase instead of an infinite or NaN increment that would stay in the state.
    channel.settings.increment = sampleRate > 0.0 && std::isfinite(sampleRate) ? f * (1.0 / sampleRate) : 0.0;
    QN::StoreRelaxed(m_dataToGui.lfoReferencePhase[c], referencePhase);
    QN::StoreRelaxed(m_dataToGui.lfoFrequency[c], f);
}

bool QndlTidelock::PreRender(uint32_t frames) {
    if (!QndlTidelockBase::PreRender(frames))
        return false;
    const float sampleRate = static_cast<float>(processSetup.sampleRate);
    if (m_settings.Renew(SettingsGeneration()))
        SetUpFromParameters(sampleRate);
    // The transport and what follows from it, every block.
    const HostTiming timing = ReadHostTiming(m_processContext);
    // Has to come before SetUpTiming, which reads the swing point to bend the song position.
    for (Channel& channel : m_channels)
        channel.swing = SetupSwing(timing, channel.swingPercent, channel.swingType, sampleRate);
    // The first pass sets up the channels that lead, the second the one that follows. With only
    // the left channel in quadrature, the right is done in pass 0 and the left in pass 1.
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 0; c < 2; ++c)
            if (m_channels[c].follows == (pass == 1))
                SetUpTiming(c, timing, m_channels[1 - c]);
    return true;
}

void QndlTidelock::Render(const float** ins, float** outs, uint32_t frames) {
    for (int c = 0; c < 2; ++c) {
        Channel& channel = m_channels[c];
        const float* in = ins[c];
        float* out = outs[c];
        // Settings and state in locals for the run, so the output stores cannot alias them.
        const LfoSettings settings = channel.settings;
        // Renders one slice of the block, with rate scaling the increment. The state is written
        // back at the end, so the next slice picks up where this one stopped.
        auto run = [&](uint32_t offset, uint32_t count, float rate) {
            const double increment = settings.increment * rate;
            const float* x = in + offset;
            LfoState state = channel.state;
            channel.smoother.ProcessFrom(
                [&](uint32_t i) { return LfoSample(settings, state, increment, BoundedSample(x[i])); }, out + offset,
                count);
            channel.state = state;
        };
        if (channel.swing.swingPoint < 0.0f)
            run(0, frames, 1.0f);
        else
            SwingSplit(channel.swing, frames, run);
        // Drops the whole cycles gathered during the block, so the phase keeps its precision
        // however long the oscillator runs.
        channel.state.phase = Fraction(channel.state.phase);
        QN::StoreRelaxed(m_dataToGui.markerX[c], static_cast<float>(channel.state.phase));
        QN::StoreRelaxed(m_dataToGui.markerY[c], channel.smoother.state);
    }
}

void QndlTidelock::PostRender(uint32_t frames) { QndlTidelockBase::PostRender(frames); }

// Any note on any MIDI channel resets. The effect lasts only where the phase runs freely: the
// quadrature, start/stop and transport-locked modes overwrite it in the next PreRender.
void QndlTidelock::HandleNoteOn(int, uint8_t, uint8_t) {
    for (Channel& channel : m_channels)
        if (channel.resetByNote)
            channel.state.phase = channel.phaseOffset;
}

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const {
    return id == kOSCPortOffset || id == kSmoothingL || id == kSmoothingR ? 0x200000 : 0;
}

// Returning true without setting outString leaves the request's text as it came, which happens for
// these three parameters whenever the value isn't shown as "Off".
bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    const int id = static_cast<int>(request.inParamID);
    if (id != kOSCPortOffset && id != kSmoothingL && id != kSmoothingR)
        return false;
    // A request without a value asks about the current setting.
    const float value = request.inValue ? *request.inValue : GetParameter(id);
    if (id == kOSCPortOffset ? value == 0.0f : SmoothingShowsOff(value))
        request.outString = "Off";
    return true;
}

} // namespace QndlTidelockLFO
