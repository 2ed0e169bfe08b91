/*
 * Turns note starts and releases into per-sample levels. StartNote and Release set up their
 * segments ahead, each beginning at the target of the one before, and store the stage to begin at;
 * Render walks the stage number down, past segments that run out, to sustain or idle, which hold.
 * Level, stage, countdowns and coefficients persist between calls, so a segment can span many
 * blocks. Precompute refreshes a held level before Render, and RenderSideBySide advances several
 * envelopes in lockstep before handing the rest to Render.
 */
#include "plugins/dsp/EnvelopeGenerator.h"

#include <cmath>

namespace QndlTidelockGlobals {

EnvelopeGenerator::EnvelopeGenerator() = default;

void EnvelopeGenerator::StartNote(const EnvelopeParameters& p, float velocity, float sampleRate) {
    const float depth = p.velocityDepth;
    // Within their ranges, velocity and depth can only lower the levels: depth 0.5 at velocity 0.5
    // gives 0.75, depth -0.5 at velocity 1 gives 0.5.
    const float f = depth >= 0.0f ? 1.0f - depth + depth * velocity : 1.0f + depth * velocity;
    // Kept so that Release and Precompute scale by the velocity the note started with.
    velocityFactor_ = f;

    const float m = p.timeMultiplier;
    float targetA1 = p.levelA1 * f;
    const float targetA2 = p.levelA2 * f;
    const float targetSustain = p.sustain * f;
    float timeA1 = p.time[kEnvSegmentA1] * m;
    float timeA2 = p.time[kEnvSegmentA2] * m;
    const float timeA3 = p.time[kEnvSegmentA3] * m;

    if (p.resetToZero) {
        level_ = 0.0f;
    } else if (p.time[kEnvSegmentA1] != 0.0f) {
        // A retrigger takes only the share of A1 still to go.
        if (targetA1 != 0.0f) {
            // Target 0.8 from level 0.6 leaves a share of 0.25, so A1 takes a quarter of its time.
            // A level above twice the target gives a share over 1, and the full time stands.
            const float share = std::fabs((targetA1 - level_) / targetA1);
            if (share < 1.0f)
                timeA1 *= share;
        }
    } else {
        // No A1: hold the current level for one sample and shorten A2 instead.
        targetA1 = level_;
        const float span = (p.levelA1 - p.levelA2) * f;
        // With A1 and A2 levels 1 and 0.5, factor 1 and a current level of 0.75, half the span is
        // left and A2 takes half its time. The test keeps a zero span out of the division.
        if (p.levelA1 != p.levelA2 && span != 0.0f) {
            const float share = std::fabs((level_ - targetA2) / span);
            if (share < 1.0f)
                timeA2 *= share;
        }
    }

    stages_[kEnvStageA1].Setup(p.type[kEnvSegmentA1], timeA1, p.shape[kEnvSegmentA1], level_, targetA1, sampleRate,
                               curves_[kEnvStageA1]);
    stages_[kEnvStageA2].Setup(p.type[kEnvSegmentA2], timeA2, p.shape[kEnvSegmentA2], targetA1, targetA2, sampleRate,
                               curves_[kEnvStageA2]);
    stages_[kEnvStageA3].Setup(p.type[kEnvSegmentA3], timeA3, p.shape[kEnvSegmentA3], targetA2, targetSustain,
                               sampleRate, curves_[kEnvStageA3]);
    SetStage(kEnvStageA1);
}

void EnvelopeGenerator::Release(const EnvelopeParameters& p, float sampleRate) {
    const float m = p.timeMultiplier;
    const float f = velocityFactor_;
    float targetR1 = p.levelR1 * f;
    const float sustainLevel = p.sustain * f;
    // Released at 0.25 with sustain at 0.5, R1 aims at half its level; released above sustain, at
    // a proportionally higher one. A sustain near zero skips the division, which would inflate the
    // ratio.
    if (sustainLevel > 0.001f)
        targetR1 *= level_ / sustainLevel; // keep the proportion below sustain

    stages_[kEnvStageR1].Setup(p.type[kEnvSegmentR1], p.time[kEnvSegmentR1] * m, p.shape[kEnvSegmentR1], level_,
                               targetR1, sampleRate, curves_[kEnvStageR1]);
    stages_[kEnvStageR2].Setup(p.type[kEnvSegmentR2], p.time[kEnvSegmentR2] * m, p.shape[kEnvSegmentR2], targetR1, 0.0f,
                               sampleRate, curves_[kEnvStageR2]);
    SetStage(kEnvStageR1);
}

void EnvelopeGenerator::Precompute(const EnvelopeParameters& p) {
    const int32_t stage = StageNumber();
    if (stage == sustainStage_)
        level_ = p.sustain * velocityFactor_;
    else if (stage == kEnvStageIdle)
        level_ = 0.0f;
}

void EnvelopeGenerator::Render(float* out, uint32_t frames) {
    int32_t stage = StageNumber();
    float level = level_;
    uint32_t written = 0;
    while (written < frames) {
        const uint32_t remaining = frames - written;
        // Sustain and idle hold their level until a release or a note start: they never expire.
        if (Holds(stage)) {
            for (uint32_t i = 0; i < remaining; ++i)
                out[written + i] = level;
            break;
        }
        Stage& segment = stages_[stage];
        if (segment.samplesLeft == 0) { // spent segment: move on without writing
            --stage;
            continue;
        }
        const uint32_t count = segment.samplesLeft < remaining ? segment.samplesLeft : remaining;
        float* dst = out + written;
        if (segment.type == kEnvTypeExponential) {
            const float decay = segment.secondCoefficient;
            const float offset = segment.firstCoefficient;
            const float target = segment.target;
            const bool falling = segment.falling;
            uint32_t i = 0;
            bool reached = false;
            while (i < count) {
                level = level * decay + offset;
                // Rounded coefficients can bring the level to the target before the count runs
                // out; the target itself is written then and the segment ends early.
                if (falling ? level <= target : level >= target) {
                    dst[i++] = target;
                    reached = true;
                    break;
                }
                dst[i++] = level;
            }
            written += i;
            // The frames still to fill go to the next stage. The continue also skips the
            // subtraction below, which would wrap samplesLeft round from 0.
            if (reached) {
                segment.samplesLeft = 0;
                --stage;
                continue;
            }
        } else {
            float increment = segment.firstCoefficient;
            const float change = segment.secondCoefficient;
            for (uint32_t i = 0; i < count; ++i) {
                // The level moves before the increment does, as the set-up's coefficients require:
                // over 2 samples from 0 to 1 with shape 0 they are 0.25 and 0.5, giving levels
                // 0.25, then 1.
                level = level + increment;
                increment = increment + change;
                dst[i] = level;
            }
            // Without this the next block would resume the ramp at an old slope.
            segment.firstCoefficient = increment;
            written += count;
        }
        segment.samplesLeft -= count;
        if (segment.samplesLeft == 0)
            --stage;
    }
    level_ = level;
    SetStage(stage);
}

namespace {

// One envelope's segment during a side-by-side run: copies of what Render's loop keeps in
// registers.
struct SideBySideStep {
    float* out;
    float level;
    float first;  // offset (exponential) or increment (parabolic)
    float second; // decay or change of increment
    float target;
    bool exponential;
    bool falling;
};

// Up to run samples of N envelopes, each step as in Render; an exponential segment that reaches
// its target ends the run before that sample, for all of them. Returns the samples written.
template <int N>
uint32_t StepSideBySide(SideBySideStep (&steps)[N], uint32_t run) {
    SideBySideStep s[N];
    for (int e = 0; e < N; ++e)
        s[e] = steps[e];
    uint32_t done = 0;
    for (; done < run; ++done) {
        // Every next level is worked out before any is stored, so a run that stops early leaves
        // all envelopes at the same sample, and Render can repeat the stopping step from unchanged
        // state.
        float next[N];
        bool reached = false;
        for (int e = 0; e < N; ++e) {
            if (s[e].exponential) {
                next[e] = s[e].level * s[e].second + s[e].first;
                reached |= s[e].falling ? next[e] <= s[e].target : next[e] >= s[e].target;
            } else {
                next[e] = s[e].level + s[e].first;
            }
        }
        if (reached)
            break;
        for (int e = 0; e < N; ++e) {
            s[e].level = next[e];
            s[e].out[done] = next[e];
            if (!s[e].exponential)
                s[e].first = s[e].first + s[e].second;
        }
    }
    for (int e = 0; e < N; ++e)
        steps[e] = s[e];
    return done;
}

} // namespace

void EnvelopeGenerator::RenderSideBySide(EnvelopeGenerator* const envelopes[], float* const outs[], int count,
                                         uint32_t frames) {
    if (count < 2 || count > kMaxSideBySide) {
        for (int e = 0; e < count; ++e)
            envelopes[e]->Render(outs[e], frames);
        return;
    }
    // The run: as long as no segment of any of them runs out (and none holds).
    uint32_t run = frames;
    // With 100 and 40 samples left and 64 frames, the run is 40; one holding envelope makes it 0
    // and leaves everything to Render.
    for (int e = 0; e < count; ++e) {
        const int32_t stage = envelopes[e]->StageNumber();
        const uint32_t left = Holds(stage) ? 0 : envelopes[e]->stages_[stage].samplesLeft;
        if (left < run)
            run = left;
    }
    uint32_t done = 0;
    if (run > 0) {
        SideBySideStep steps[kMaxSideBySide];
        for (int e = 0; e < count; ++e) {
            const EnvelopeGenerator& env = *envelopes[e];
            const Stage& segment = env.stages_[env.StageNumber()];
            steps[e] = {outs[e],
                        env.level_,
                        segment.firstCoefficient,
                        segment.secondCoefficient,
                        segment.target,
                        segment.type == kEnvTypeExponential,
                        segment.falling};
        }
        switch (count) {
        case 2: done = StepSideBySide(reinterpret_cast<SideBySideStep(&)[2]>(steps), run); break;
        case 3: done = StepSideBySide(reinterpret_cast<SideBySideStep(&)[3]>(steps), run); break;
        default: done = StepSideBySide(steps, run); break;
        }
        for (int e = 0; e < count; ++e) {
            EnvelopeGenerator& env = *envelopes[e];
            Stage& segment = env.stages_[env.StageNumber()];
            env.level_ = steps[e].level;
            // An exponential offset stays as set up, but a parabolic increment has moved on and
            // must be kept.
            if (!steps[e].exponential)
                segment.firstCoefficient = steps[e].first;
            segment.samplesLeft -= done;
            if (segment.samplesLeft == 0)
                env.SetStage(env.StageNumber() - 1);
        }
    }
    // Relies on the states written back above. After 40 common samples of 64, each envelope
    // renders its last 24 alone, including target hits, stage changes and holds.
    if (done < frames) {
        for (int e = 0; e < count; ++e)
            envelopes[e]->Render(outs[e] + done, frames - done);
    }
}

EnvelopeMarker EnvelopeGenerator::Marker(const EnvelopeParameters& p, float sampleRate) const {
    const int32_t stage = StageNumber();
    if (stage == kEnvStageIdle)
        return {0.0f, 0.0f};

    float total = 1.0f; // the sustain's share
    for (float t : p.time)
        total += t;

    // Stage numbers count down, so a later stage passes more of these tests, and elapsed becomes
    // the time at the end of the current stage, with the sustain's 1 included from R1 on.
    float elapsed = p.time[kEnvSegmentA1];
    if (stage <= kEnvStageA2)
        elapsed += p.time[kEnvSegmentA2];
    if (stage <= kEnvStageA3)
        elapsed += p.time[kEnvSegmentA3];
    if (stage <= kEnvStageR1)
        elapsed += p.time[kEnvSegmentR1] + 1.0f;
    if (stage <= kEnvStageR2)
        elapsed += p.time[kEnvSegmentR2];
    const float samplesPerSecond = p.timeMultiplier * sampleRate;
    if (stage != sustainStage_ && samplesPerSecond > 0.0f) {
        // Dividing by the multiplier as well turns the samples left back into unmultiplied
        // seconds. With all times 1 and multiplier 1, halfway through A2 gives 2 - 0.5 = 1.5 of 6,
        // so x is 0.25.
        elapsed -= static_cast<float>(stages_[stage].samplesLeft) / samplesPerSecond;
    }
    return {elapsed / total, level_};
}

void EnvelopeGenerator::Reset() {
    level_ = 0.0f;
    SetStage(kEnvStageIdle);
}

void StartNoteTriggerEnvs(EnvelopeGenerator* envelopes, const EnvelopeParameters* parameters, int count, float velocity,
                          float sampleRate) {
    for (int e = 0; e < count; ++e)
        envelopes[e].StartNote(parameters[e], velocity, sampleRate);
}

// Each envelope uses the velocity factor of its last StartNote; before the first one that is 0,
// which makes the R1 target 0.
void TriggerEnvRelease(EnvelopeGenerator* envelopes, const EnvelopeParameters* parameters, int count,
                       float sampleRate) {
    for (int e = 0; e < count; ++e)
        envelopes[e].Release(parameters[e], sampleRate);
}

} // namespace QndlTidelockGlobals
