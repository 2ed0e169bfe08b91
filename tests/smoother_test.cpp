// The output smoothing stage: slew limit, one-pole lag and the dead zone.
#include "plugins/dsp/OutputSmoother.h"
#include "runtime/base/ScopedFlushToZero.h"
#include "support/PlainSmoother.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <limits>
#include <string>
#include <vector>

namespace {

std::vector<float> Step(OutputSmoother& smoother, float level, uint32_t frames) {
    std::vector<float> buffer(frames, level);
    smoother.Process(buffer.data(), frames);
    return buffer;
}

TEST(OutputSmoother, CoefficientsFromTheSetting) {
    struct Case {
        float ms;
        float rate;
        float slew;
        float lag;
    };
    const Case cases[] = {
        {0.0f, 48000.0f, 0.0f, 0.0f},
        {0.3f, 48000.0f, 2.0f / 14.4f, 0.0f},  // d = 14.4 samples
        {10.0f, 48000.0f, 2.0f / 480.0f, 0.0f},
        {-10.0f, 48000.0f, 0.0f, std::exp(5.2f / -480.0f)},
        {0.01f, 48000.0f, 0.0f, 0.0f},         // d = 0.48: off
        {-0.01f, 48000.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        OutputSmoother s;
        s.Update(c.ms, c.rate);
        EXPECT_FLOAT_EQ(s.slewStep, c.slew) << c.ms;
        EXPECT_FLOAT_EQ(s.lagCoefficient, c.lag) << c.ms;
    }
}

TEST(OutputSmoother, OffPassesAndKeepsTheLastValue) {
    OutputSmoother s;
    s.Update(0.0f, 48000.0f);
    std::vector<float> buffer = {0.1f, -0.4f, 0.7f};
    s.Process(buffer.data(), 3);
    EXPECT_EQ(buffer, (std::vector<float>{0.1f, -0.4f, 0.7f}));
    EXPECT_EQ(s.state, 0.7f);
    s.Process(buffer.data(), 0);
    EXPECT_EQ(s.state, 0.7f);
}

TEST(OutputSmoother, SlewReachesAStepAfterMsMilliseconds) {
    OutputSmoother s;
    s.Update(10.0f, 48000.0f);  // a full swing of 2 takes 480 samples, a step of 1 takes 240
    const std::vector<float> out = Step(s, 1.0f, 300);
    const float step = 2.0f / (10.0f * (48000.0f * 0.001f));
    float reference = 0.0f;
    for (int i = 0; i < 300; ++i) {
        reference = 1.0f - reference >= step ? reference + step : 1.0f;
        ASSERT_FLOAT_EQ(out[static_cast<size_t>(i)], reference) << i;
    }
    EXPECT_LT(out[238], 1.0f);
    EXPECT_EQ(out[240], 1.0f);
}

TEST(OutputSmoother, DifferenceOfExactlyOneStepMovesByTheStep) {
    OutputSmoother s;
    s.slewStep = 0.25f;
    std::vector<float> buffer = {0.25f, 0.5f, 0.6f};
    s.Process(buffer.data(), 3);
    EXPECT_EQ(buffer, (std::vector<float>{0.25f, 0.5f, 0.6f}));
    s.state = 0.0f;
    buffer = {-0.25f};
    s.Process(buffer.data(), 1);
    EXPECT_EQ(buffer[0], -0.25f);
}

TEST(OutputSmoother, LagSettlesToAboutHalfAPercent) {
    OutputSmoother s;
    s.Update(-10.0f, 48000.0f);
    const std::vector<float> out = Step(s, 1.0f, 480);
    // Independent reference: 1 - k^n in double.
    const double k = std::exp(5.2 / -480.0);
    EXPECT_NEAR(out[479], 1.0 - std::pow(k, 480), 1e-5);
    EXPECT_NEAR(out[479], 0.9945, 1e-4);
}

TEST(OutputSmoother, StateCarriesAcrossSettingChanges) {
    OutputSmoother s;
    s.Update(0.0f, 48000.0f);
    Step(s, 0.8f, 4);
    s.Update(10.0f, 48000.0f);
    const std::vector<float> out = Step(s, 0.0f, 1);
    EXPECT_FLOAT_EQ(out[0], 0.8f - 2.0f / 480.0f);
}

// One bad raw value among settled samples, in every mode: the state never takes it in, the output
// stays finite, and the channel is back at its level afterwards.
TEST(OutputSmoother, BadRawValuesNeverReachTheState) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    constexpr float kLevel = 0.5f;
    constexpr float kLimit = 1.0e30f;  // magnitudes beyond it are held at it
    // Where a float lag stops: the step (s - x)(1 - k) falls below half an ulp of x.
    constexpr float kSettled = 1e-5f;
    const float k = std::exp(5.2f / -480.0f);
    const float step = 2.0f / 480.0f;
    struct Mode {
        float ms;
        const char* name;
    };
    const Mode modes[] = {{10.0f, "slew"}, {-10.0f, "lag"}, {0.0f, "off"}};
    struct Bad {
        float value;
        float reads;  // the value the stage takes as its target
    };
    const Bad bads[] = {{nan, 0.0f},      {inf, 0.0f},       {-inf, 0.0f},        {1e30f, 1e30f},
                        {-1e30f, -1e30f}, {FLT_MAX, kLimit}, {-FLT_MAX, -kLimit}, {-nan, 0.0f}};
    for (const Mode& mode : modes) {
        for (const Bad& bad : bads) {
            SCOPED_TRACE(std::string(mode.name) + " " + std::to_string(bad.value));
            OutputSmoother s;
            s.Update(mode.ms, 48000.0f);
            Step(s, kLevel, 48000);  // settled
            std::vector<float> buffer(48000, kLevel);
            buffer[1] = bad.value;
            s.Process(buffer.data(), static_cast<uint32_t>(buffer.size()));
            // Independent form of the stage for the bad sample, from the state the sample before
            // left (in float the lag stops a few ulps short of its target).
            const float before = buffer[0];
            ASSERT_NEAR(before, kLevel, kSettled);
            float expected = bad.reads;
            if (mode.ms < 0.0f)
                expected = (before - bad.reads) * k + bad.reads;
            else if (mode.ms > 0.0f && bad.reads - before >= step)
                expected = before + step;
            else if (mode.ms > 0.0f && bad.reads - before <= -step)
                expected = before - step;
            EXPECT_FLOAT_EQ(buffer[1], expected);
            for (size_t i = 0; i < buffer.size(); ++i)
                ASSERT_TRUE(std::isfinite(buffer[i])) << i;
            EXPECT_TRUE(std::isfinite(s.state));
            EXPECT_NEAR(buffer.back(), kLevel, kSettled);
            EXPECT_NEAR(s.state, kLevel, kSettled);
        }
    }
}

// Raw values at the far ends of the float range, with the state carried from one mode into the
// next: a lag from one end towards the other must not overflow.
TEST(OutputSmoother, ExtremeSwingsStayFinite) {
    const float ends[] = {FLT_MAX, -FLT_MAX};
    for (float first : ends) {
        OutputSmoother s;
        s.Update(0.0f, 48000.0f);
        Step(s, first, 4);
        EXPECT_TRUE(std::isfinite(s.state));
        for (float ms : {-10.0f, 10.0f, -0.1f}) {
            s.Update(ms, 48000.0f);
            for (const std::vector<float>& out : {Step(s, -first, 64), Step(s, first, 64)})
                for (float v : out)
                    ASSERT_TRUE(std::isfinite(v)) << ms;
            EXPECT_TRUE(std::isfinite(s.state)) << ms;
        }
    }
}

TEST(OutputSmoother, OffDisplayRange) {
    for (float ms : {-0.5f, 0.0f, 0.3f, 0.5f})
        EXPECT_TRUE(SmoothingShowsOff(ms)) << ms;
    for (float ms : {-0.51f, 0.51f, 10.0f})
        EXPECT_FALSE(SmoothingShowsOff(ms)) << ms;
}

// ---------------------------------------------------------------------------------------------
// The faster paths (held runs that settle and fill, constant slices, one pass from a kernel, two
// channels in one loop) against the per-sample definition, bit for bit, on every output and on
// the state after every slice.

using TLTest::FirstBitDifference;
using TLTest::PlainSmoother;

constexpr float kRate = 48000.0f;
constexpr size_t kStreamFrames = 20000;
// Slice lengths used in turn, so runs and settling points fall across slice boundaries and at
// every place within the fill's groups of 16 and 4.
const uint32_t kSlices[] = {64, 1, 7, 16, 512, 100, 3, 31, 17, 250, 4, 5, 63, 65};

struct NamedStream {
    std::string name;
    std::vector<float> values;
};

std::vector<NamedStream> RawStreams() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<NamedStream> streams;
    // One value throughout, including values whose bits differ while they compare equal, values
    // read as something else, and a subnormal.
    for (float v : {0.0f, -0.0f, 0.25f, -1.0f, 1e-40f, 1e30f, FLT_MAX, nan, -inf})
        streams.push_back({"constant " + TLTest::DescribeFloat(v), std::vector<float>(kStreamFrames, v)});
    streams.push_back({"long holds", TLTest::Stepped({1.0f, 0.0f, -0.0f, 0.5f, nan, -1.0f, 1e-40f, 0.25f},
                                                     {6000, 2500, 9000}, kStreamFrames)});
    streams.push_back({"short steps", TLTest::Stepped({0.0f, 1.0f, -0.0f, 0.5f, -1.0f, 1e30f, nan, 0.25f},
                                                      {1, 2, 15, 16, 17, 33, 64, 300, 1000}, kStreamFrames)});
    // From a held magnitude of 1e30 a slew step is below half an ulp: the state stays where it is.
    streams.push_back({"huge, then small", TLTest::Stepped({1e30f, 0.25f, -1e30f}, {3000, 5000, 4000}, kStreamFrames)});
    streams.push_back({"noise", TLTest::Noise(7, kStreamFrames, 1.5f)});
    streams.push_back({"noise with holds", TLTest::NoiseWithHolds(11, kStreamFrames, 1.0f)});
    std::vector<float> spiked = TLTest::NoiseWithHolds(13, kStreamFrames, 1.0f);
    for (size_t i = 0; i < spiked.size(); i += 997)
        spiked[i] = i % 2 ? nan : -FLT_MAX;
    streams.push_back({"noise with holds and bad values", spiked});
    return streams;
}

struct Schedule {
    std::string name;
    std::vector<float> ms;  // settings taken in turn
    size_t every;           // slices between changes (the first holds throughout when 0)
};

std::vector<Schedule> Schedules() {
    std::vector<Schedule> schedules;
    // Slew, lag and off at ordinary settings, at the ends of the range, and just beside the dead
    // zone (0.005 ms is off: d = 0.24; -0.011 ms is a lag: d = -0.528).
    for (float ms : {10.0f, -10.0f, 0.0f, 0.3f, 500.0f, -500.0f, 0.005f, -0.011f})
        schedules.push_back({"ms " + std::to_string(ms), {ms}, 0});
    schedules.push_back({"changing every 3 slices", {10.0f, -10.0f, 0.0f, -500.0f, 0.3f, -1.0f}, 3});
    schedules.push_back({"changing every slice", {-2.0f, 2.0f, 0.0f, -0.3f}, 1});
    schedules.push_back({"off, slew and lag for 20 slices each", {0.0f, 10.0f, -10.0f}, 20});
    return schedules;
}

// How one slice of raw values reaches the smoother, each a path a caller uses.
using SlicePath = std::function<void(OutputSmoother&, const float* raw, float* out, uint32_t frames)>;

struct NamedPath {
    const char* name;
    SlicePath run;
};

std::vector<NamedPath> Paths() {
    auto perSample = [](OutputSmoother& s, const float* raw, float* out, uint32_t frames) {
        s.ProcessFrom([raw](uint32_t i) { return raw[i]; }, out, frames);
    };
    return {
        {"Process in place",
         [](OutputSmoother& s, const float* raw, float* out, uint32_t frames) {
             std::copy(raw, raw + frames, out);
             s.Process(out, frames);
         }},
        {"ProcessFrom", perSample},
        {"held run, then ProcessFrom",
         [](OutputSmoother& s, const float* raw, float* out, uint32_t frames) {
             const uint32_t done = s.ProcessHeldRun(raw, raw[0], out, frames);
             const float* rest = raw + done;
             s.ProcessFrom([rest](uint32_t i) { return rest[i]; }, out + done, frames - done);
         }},
        {"held run in place, then ProcessFrom",
         [](OutputSmoother& s, const float* raw, float* out, uint32_t frames) {
             std::copy(raw, raw + frames, out);
             const uint32_t done = s.ProcessHeldRun(out, out[0], out, frames);
             float* rest = out + done;
             s.ProcessFrom([rest](uint32_t i) { return rest[i]; }, rest, frames - done);
         }},
        {"ProcessConstant on held slices",
         [perSample](OutputSmoother& s, const float* raw, float* out, uint32_t frames) {
             bool held = true;
             for (uint32_t i = 1; i < frames; ++i)
                 held = held && TLTest::BitsOf(raw[i]) == TLTest::BitsOf(raw[0]);
             if (held)
                 s.ProcessConstant(raw[0], out, frames);
             else
                 perSample(s, raw, out, frames);
         }},
    };
}

// Runs stream through path and through the reference, slice by slice, with the schedule's
// settings; stops at the first slice that differs.
void ExpectPathMatchesDefinition(const NamedPath& path, const NamedStream& stream, const Schedule& schedule) {
    OutputSmoother smoother;
    PlainSmoother reference;
    std::vector<float> out(512), expected(512);
    size_t position = 0;
    for (size_t slice = 0; position < stream.values.size(); ++slice) {
        const uint32_t frames =
            static_cast<uint32_t>(std::min<size_t>(kSlices[slice % std::size(kSlices)], stream.values.size() - position));
        if (slice == 0 || (schedule.every > 0 && slice % schedule.every == 0)) {
            const float ms = schedule.ms[schedule.every > 0 ? (slice / schedule.every) % schedule.ms.size() : 0];
            smoother.Update(ms, kRate);
            reference.Set(ms, kRate);
        }
        const float* raw = stream.values.data() + position;
        std::fill(out.begin(), out.end(), -7.0f);
        path.run(smoother, raw, out.data(), frames);
        reference.Run(raw, expected.data(), frames);
        const std::string difference = FirstBitDifference(out.data(), expected.data(), frames);
        ASSERT_EQ(difference, "") << "slice " << slice << " at sample " << position << ", " << frames << " samples";
        ASSERT_EQ(TLTest::BitsOf(smoother.state), TLTest::BitsOf(reference.state))
            << "state after slice " << slice << " at sample " << position;
        position += frames;
    }
}

TEST(OutputSmootherPaths, EveryPathMatchesThePerSampleDefinition) {
    const std::vector<NamedStream> streams = RawStreams();
    for (bool flushToZero : {false, true}) {
        std::unique_ptr<QN::ScopedFlushToZero> mode;
        if (flushToZero)
            mode = std::make_unique<QN::ScopedFlushToZero>();
        for (const NamedPath& path : Paths())
            for (const Schedule& schedule : Schedules())
                for (const NamedStream& stream : streams) {
                    SCOPED_TRACE(std::string(path.name) + ", " + schedule.name + ", " + stream.name +
                                 (flushToZero ? ", flush-to-zero" : ""));
                    ExpectPathMatchesDefinition(path, stream, schedule);
                    if (HasFatalFailure())
                        return;
                }
    }
}

// Two channels in one loop: each channel gets what its own per-sample stage would give, whatever
// mode the other runs in.
TEST(OutputSmootherPaths, PairMatchesTwoSeparateDefinitions) {
    const std::vector<NamedStream> streams = RawStreams();
    const std::vector<Schedule> schedules = Schedules();
    auto named = [&streams](const std::string& name) -> const NamedStream& {
        for (const NamedStream& stream : streams)
            if (stream.name == name)
                return stream;
        throw std::invalid_argument(name);
    };
    const std::pair<const char*, const char*> streamPairs[] = {{"noise", "noise with holds"},
                                                               {"noise with holds", "short steps"},
                                                               {"noise with holds and bad values", "long holds"},
                                                               {"short steps", "noise"}};
    for (const auto& [first, second] : streamPairs) {
        for (size_t a = 0; a < schedules.size(); ++a) {
            const Schedule& scheduleA = schedules[a];
            const Schedule& scheduleB = schedules[(a + 3) % schedules.size()];
            const NamedStream& streamA = named(first);
            const NamedStream& streamB = named(second);
            SCOPED_TRACE(streamA.name + " with " + scheduleA.name + " | " + streamB.name + " with " + scheduleB.name);
            OutputSmoother smootherA, smootherB;
            PlainSmoother referenceA, referenceB;
            std::vector<float> outA(512), outB(512), expectedA(512), expectedB(512);
            size_t position = 0;
            for (size_t slice = 0; position < kStreamFrames; ++slice) {
                const uint32_t frames =
                    static_cast<uint32_t>(std::min<size_t>(kSlices[slice % std::size(kSlices)], kStreamFrames - position));
                for (auto [schedule, smoother, reference] :
                     {std::make_tuple(&scheduleA, &smootherA, &referenceA), std::make_tuple(&scheduleB, &smootherB, &referenceB)}) {
                    if (slice == 0 || (schedule->every > 0 && slice % schedule->every == 0)) {
                        const float ms =
                            schedule->ms[schedule->every > 0 ? (slice / schedule->every) % schedule->ms.size() : 0];
                        smoother->Update(ms, kRate);
                        reference->Set(ms, kRate);
                    }
                }
                const float* rawA = streamA.values.data() + position;
                const float* rawB = streamB.values.data() + position;
                OutputSmoother::ProcessPair(
                    smootherA, [rawA](uint32_t i) { return rawA[i]; }, outA.data(), smootherB,
                    [rawB](uint32_t i) { return rawB[i]; }, outB.data(), frames);
                referenceA.Run(rawA, expectedA.data(), frames);
                referenceB.Run(rawB, expectedB.data(), frames);
                ASSERT_EQ(FirstBitDifference(outA.data(), expectedA.data(), frames), "") << "first, slice " << slice;
                ASSERT_EQ(FirstBitDifference(outB.data(), expectedB.data(), frames), "") << "second, slice " << slice;
                ASSERT_EQ(TLTest::BitsOf(smootherA.state), TLTest::BitsOf(referenceA.state)) << slice;
                ASSERT_EQ(TLTest::BitsOf(smootherB.state), TLTest::BitsOf(referenceB.state)) << slice;
                position += frames;
            }
        }
    }
}

// A slice of 0 samples changes neither the state nor any output, on every path.
TEST(OutputSmootherPaths, EmptySlicesChangeNothing) {
    for (float ms : {10.0f, -10.0f, 0.0f}) {
        OutputSmoother s;
        s.Update(ms, kRate);
        s.state = 0.375f;
        float sentinel = -7.0f;
        const float raw = 1.0f;
        s.Process(&sentinel, 0);
        s.ProcessConstant(raw, &sentinel, 0);
        EXPECT_EQ(s.ProcessHeldRun(&raw, raw, &sentinel, 0), 0u);
        s.ProcessFrom([](uint32_t) { return 1.0f; }, &sentinel, 0);
        EXPECT_EQ(s.state, 0.375f) << ms;
        EXPECT_EQ(sentinel, -7.0f) << ms;
    }
}

// The held run stops exactly at the first sample whose bits differ, wherever it lies within or
// after the fill's groups, with the state settled from the start.
TEST(OutputSmootherPaths, HeldRunStopsAtTheFirstDifferentSample) {
    for (bool inPlace : {false, true}) {
        for (uint32_t frames = 1; frames <= 70; ++frames) {
            for (uint32_t change = 1; change <= frames; ++change) {  // frames: no change
                SCOPED_TRACE(std::to_string(frames) + " samples, change at " + std::to_string(change) +
                             (inPlace ? ", in place" : ""));
                std::vector<float> in(frames, 0.0f);
                if (change < frames)
                    in[change] = -0.0f;  // equal as a float, other bits
                std::vector<float> separate(frames, -7.0f);
                float* out = inPlace ? in.data() : separate.data();
                OutputSmoother s;
                s.Update(-10.0f, kRate);  // settled: state 0, raw 0
                const uint32_t expectedRun = change;
                ASSERT_EQ(s.ProcessHeldRun(in.data(), in[0], out, frames), expectedRun);
                for (uint32_t i = 0; i < expectedRun; ++i)
                    ASSERT_EQ(TLTest::BitsOf(out[i]), 0u) << i;
                if (!inPlace) {
                    for (uint32_t i = expectedRun; i < frames; ++i)
                        ASSERT_EQ(out[i], -7.0f) << i;
                } else if (change < frames) {
                    ASSERT_EQ(TLTest::BitsOf(in[change]), TLTest::BitsOf(-0.0f));
                }
            }
        }
    }
}

} // namespace
