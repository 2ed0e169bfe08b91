// The Quantizer on the object itself: the step grid, the calibrated snap with transpose and scale
// masks, scales from a MIDI script, the compact set through its property and the saved state.
#include "plugins/Quantizer/QndlTidelockQuantizer.h"
#include "plugins/dsp/CalibrationProperties.h"
#include "runtime/au/PropertyChannel.h"
#include "support/BlockRunner.h"
#include "support/ScriptedPlugin.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace QndlTidelockQuantizer;
using QndlTidelockGlobals::CalibrationSet;

namespace {

CalibrationSet MakeSet(const std::vector<float>& values, const std::vector<int32_t>& notes) {
    CalibrationSet set{};
    set.count = static_cast<int32_t>(values.size());
    for (size_t k = 0; k < values.size(); ++k) {
        set.value[k] = values[k];
        set.note[k] = notes[k];
    }
    return set;
}

OSStatus SetSet(QndlTidelock& q, const CalibrationSet& set) {
    return AudioUnitSetProperty(&q, QndlTidelockGlobals::kCalibrationSetProperty, 0, 0, &set, sizeof set);
}

std::string Name(QndlTidelock& q) {
    char text[256] = {};
    uint32_t size = sizeof text;
    EXPECT_EQ(AudioUnitGetProperty(&q, QndlTidelockGlobals::kCalibrationNameProperty, 0, 0, text, &size), 0);
    return text;
}

class QuantizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        q = new QndlTidelock();
        runner = std::make_unique<TLTest::BlockRunner>(q);
    }
    // One block with the given left inputs (right 0); the left outputs.
    std::vector<float> Run(const std::vector<float>& left) {
        runner->inBuffers.assign(8, std::vector<float>(left.size(), 0.0f));
        runner->inBuffers[0] = left;
        runner->Run(static_cast<int32_t>(left.size()), {2}, {2}, 0.0f);
        return runner->outBuffers[0];
    }
    int32_t LastNote(int c) const { return QN::LoadRelaxed(q->GetDataToGui()->quantizerLastNote[c]); }

    QndlTidelock* q = nullptr;  // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
};

TEST_F(QuantizerTest, ManualGridSnapsDownToItsSteps) {
    struct Case {
        float steps, fine, offset, transpose, x, expected;
    };
    const float d50 = 0.5f / 48.0f;  // Offset 50 % of one step of 2/96
    const Case cases[] = {
        {96, 0, 0, 0, 0.3f, 14.0f / 48.0f},
        {96, 0, 0, 0, -0.3f, -15.0f / 48.0f},
        {96, 0, 0, 0, -0.5f, -0.5f},  // a grid point stays on itself
        {96, 0, 0, 0, 0.5f, 0.5f},
        {96, 0, 50, 0, 0.3f, std::floor((0.3f - d50) * 48.0f) / 48.0f + d50},
        {96, 0, 50, 0, d50, d50},
        {96, 0, 0, 2, 0.3f, 16.0f / 48.0f},
        {96, 0, 0, -0.5f, 0.3f, 13.5f / 48.0f},
        {10, 0.5f, 0, 0, 0.3f, std::floor(0.3f * 5.25f) / 5.25f},
        // No step at all across the span counts as one step (2 units), never a step of
        // infinite size: 2.5 lies on the step from 2 to 4.
        {1, -1, 0, 0, 2.5f, 2.0f},
        {1, -1, 50, 0, 2.5f, 1.0f},  // grid points 1, 3, ...
        // Half a step across the span is a step of 4 units: c = 0.25, -0.25 lies on -4 .. 0.
        {1, -0.5f, 0, 0, -0.25f, -4.0f},
        {1, -0.5f, 0, 0, 3.9f, 0.0f},
        {1, -0.5f, 50, 0, 0.5f, -2.0f},  // d = 50 x 0.01 x 2 / 0.5 = 2: grid points -2, 2, ...
        {1, -0.75f, 0, 1, 0.1f, 8.0f},   // c = 0.125: one step of transpose is 8 units
    };
    q->SetParameter(kEnableL, 1);
    q->SetParameter(kSmoothingL, -10);  // a lag: a NaN raw value would stay in its state for good
    for (const Case& c : cases) {
        SCOPED_TRACE("steps " + std::to_string(c.steps) + " fine " + std::to_string(c.fine) + " offset " +
                     std::to_string(c.offset) + " x " + std::to_string(c.x));
        q->SetParameter(kSmoothingL, 0);
        q->SetParameter(kStepsL, c.steps);
        q->SetParameter(kStepsFineL, c.fine);
        q->SetParameter(kOffsetL, c.offset);
        q->SetParameter(kTransposeL, c.transpose);
        const std::vector<float> out = Run(std::vector<float>(64, c.x));
        for (float v : out)
            ASSERT_FLOAT_EQ(v, c.expected);
        EXPECT_EQ(LastNote(0), -1);
    }
}

TEST_F(QuantizerTest, DisabledChannelPassesItsInputUnsmoothed) {
    q->SetParameter(kSmoothingL, 10);
    const std::vector<float> out = Run({0.3f, -0.7f, NAN, 0.1f});
    EXPECT_EQ(out, (std::vector<float>{0.3f, -0.7f, 0.0f, 0.1f}));
}

TEST_F(QuantizerTest, CalibratedSnapsToTheSetAndTransposesByEntries) {
    ASSERT_EQ(SetSet(*q, MakeSet({0.0f, 0.1f, 0.2f}, {48, 50, 52})), 0);
    q->SetParameter(kEnableL, 1);
    q->SetParameter(kModeL, kModeCalibrated);
    struct Case {
        float transpose;
        std::vector<float> in;
        std::vector<float> out;
        int32_t lastNote;  // of the block
    };
    const Case cases[] = {
        {0, {0.15f}, {0.1f}, 50},
        {0, {-0.5f}, {0.0f}, 48},
        {0, {0.25f}, {0.2f}, -1},                 // at or above the top: the note is left as it was
        {0, {0.15f, 0.25f}, {0.1f, 0.2f}, 50},
        {0, {0.2f, 0.1f, 0.0999f}, {0.2f, 0.1f, 0.0f}, 48},
        {1, {0.15f}, {0.2f}, 52},
        {1, {0.05f}, {0.1f}, 50},
        {1.9f, {0.05f}, {0.1f}, 50},               // truncated to whole entries
        {-1, {0.15f, -3.0f}, {0.0f, 0.0f}, 48},
        {36, {-1.0f}, {0.2f}, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("transpose " + std::to_string(c.transpose) + " first input " + std::to_string(c.in[0]));
        q->SetParameter(kTransposeL, c.transpose);
        EXPECT_EQ(Run(c.in), c.out);
        EXPECT_EQ(LastNote(0), c.lastNote);
    }

    // One entry: every output is its value, and no note; none: the input passes.
    ASSERT_EQ(SetSet(*q, MakeSet({0.4f}, {60})), 0);
    q->SetParameter(kTransposeL, 0);
    EXPECT_EQ(Run({-1.0f, 0.5f}), (std::vector<float>{0.4f, 0.4f}));
    EXPECT_EQ(LastNote(0), -1);
    ASSERT_EQ(SetSet(*q, MakeSet({}, {})), 0);
    EXPECT_EQ(Run({-1.0f, 0.5f}), (std::vector<float>{-1.0f, 0.5f}));
}

// Values that do not rise are searched from the start as they stand: the first greater value ends
// the count.
TEST_F(QuantizerTest, UnorderedSetIsSearchedFromTheStart) {
    ASSERT_EQ(SetSet(*q, MakeSet({0.0f, 0.3f, 0.1f, 0.5f}, {40, 41, 42, 43})), 0);
    q->SetParameter(kEnableL, 1);
    q->SetParameter(kModeL, kModeCalibrated);
    EXPECT_EQ(Run({0.2f, 0.35f, 0.6f}), (std::vector<float>{0.0f, 0.1f, 0.5f}));
}

TEST_F(QuantizerTest, SetPropertyRefusesCountsOutsideTheTable) {
    ASSERT_EQ(SetSet(*q, MakeSet({0.0f, 0.1f}, {48, 50})), 0);
    q->SetParameter(kEnableL, 1);
    q->SetParameter(kModeL, kModeCalibrated);
    for (int32_t count : {-1, 130, 1 << 30}) {
        CalibrationSet bad = MakeSet({0.5f}, {70});
        bad.count = count;
        EXPECT_NE(SetSet(*q, bad), 0) << count;
    }
    CalibrationSet shortValue = MakeSet({0.5f}, {70});
    EXPECT_NE(AudioUnitSetProperty(q, QndlTidelockGlobals::kCalibrationSetProperty, 0, 0, &shortValue, 1035), 0);
    EXPECT_EQ(Run({0.05f, 0.7f}), (std::vector<float>{0.0f, 0.1f}));
}

// The set is written on the main thread while the audio thread quantizes: each block works from
// one whole set, never from a mixture of two.
TEST_F(QuantizerTest, SetReachesTheAudioThreadWhole) {
    CalibrationSet a{}, b{};
    a.count = b.count = 129;
    for (int k = 0; k < 129; ++k) {
        a.value[k] = 0.25f;
        a.note[k] = 1;
        b.value[k] = 0.5f;
        b.note[k] = 2;
    }
    q->SetParameter(kModeL, kModeCalibrated);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int n = 0; !stop.load(); ++n)
            SetSet(*q, n % 2 ? a : b);
    });
    int mixed = 0;
    for (int block = 0; block < 3000; ++block) {
        runner->Run(16);
        const QndlTidelockGlobals::FilteredNotes& notes = q->Notes(0);
        for (int32_t k = 0; k < notes.Count(); ++k)
            if (notes.Value(k) != 0.25f * static_cast<float>(notes.Note(k)))
                ++mixed;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(mixed, 0);
}

TEST_F(QuantizerTest, BuiltInSetsApplyAtOnceWithTheirNames) {
    q->SetParameter(kEnableL, 1);
    q->SetParameter(kModeL, kModeCalibrated);
    ASSERT_EQ(AudioUnitSetProperty(q, QndlTidelockGlobals::kHalvardCalibrationProperty, 0, 0, "", 1), 0);
    EXPECT_EQ(Name(*q), "<Halvard Calibration>");
    // Halvard: notes 48.. at 4/255 per semitone.
    EXPECT_EQ(Run({0.5f}), (std::vector<float>{31 * 0.015686275f}));
    EXPECT_EQ(LastNote(0), 48 + 31);
    ASSERT_EQ(AudioUnitSetProperty(q, QndlTidelockGlobals::kDunnetCalibrationProperty, 0, 0, "", 1), 0);
    EXPECT_EQ(Name(*q), "<Dunnet Calibration>");
    EXPECT_EQ(Run({0.0f}), (std::vector<float>{0.0f}));
    EXPECT_EQ(LastNote(0), 60);
}

TEST_F(QuantizerTest, DisplayTexts) {
    struct Case {
        int id;
        float value;
        bool answered;
        const char* text;
    };
    const Case cases[] = {
        {kOSCPortOffset, 0, true, "Off"}, {kOSCPortOffset, 3, true, nullptr}, {kSmoothingL, 0, false, nullptr},
        {kSmoothingR, 0.3f, false, nullptr}, {kStepsL, 96, false, nullptr},
    };
    for (const Case& c : cases) {
        AudioUnitParameterStringFromValue request{};
        request.inParamID = static_cast<uint32_t>(c.id);
        request.inValue = &c.value;
        EXPECT_EQ(q->GetParameterStringFromValue(request), c.answered) << c.id;
        EXPECT_STREQ(request.outString, c.text) << c.id;
    }
    EXPECT_EQ(q->GetParameterInfoFlags(kOSCPortOffset), 0x200000u);
    EXPECT_EQ(q->GetParameterInfoFlags(kSmoothingL), 0u);
}

TEST_F(QuantizerTest, NoScaleOffersNoneAndFiltersNothing) {
    const QN::ValueStrings* names = nullptr;
    ASSERT_EQ(q->GetParameterValueStrings(0, kScaleL, &names), 0);
    ASSERT_EQ(names->count, 1u);
    EXPECT_STREQ(names->names[0], "(none)");
    EXPECT_EQ(q->ParameterInfo(kScaleR)->max, 0.0f);
    ASSERT_EQ(q->GetParameterValueStrings(0, kKeyR, &names), 0);
    EXPECT_EQ(names->count, 12u);
    EXPECT_STREQ(names->names[2], "D");

    ASSERT_EQ(SetSet(*q, MakeSet({0.0f, 0.1f, 0.2f}, {48, 49, 50})), 0);
    q->SetParameter(kEnableL, 1);
    q->SetParameter(kModeL, kModeCalibrated);
    q->SetParameter(kEnableScaleL, 1);
    q->SetParameter(kKeyL, 2);
    EXPECT_EQ(Run({0.15f}), (std::vector<float>{0.1f}));
    EXPECT_EQ(q->Notes(0).Count(), 3);
}

// A scale that a script adds after start-up gets no value name and leaves the scale parameters'
// range alone, but it is a scale: from the next block on it filters the channel that asks for one.
TEST_F(QuantizerTest, ScaleAddedLaterFiltersFromTheNextBlock) {
    ASSERT_EQ(AudioUnitSetProperty(q, QndlTidelockGlobals::kDunnetCalibrationProperty, 0, 0, "", 1), 0);
    q->SetParameter(kEnableL, 1);
    q->SetParameter(kModeL, kModeCalibrated);
    q->SetParameter(kEnableScaleL, 1);
    q->SetParameter(kKeyL, 2);  // D
    runner->Run(64);
    ASSERT_EQ(q->Notes(0).Count(), 128);  // no scale yet: every note

    q->addScale("Fifths", static_cast<int16_t>(1 << 0 | 1 << 7));  // degrees 1 and 8
    runner->Run(64);
    int expected = 0;
    for (int note = 0; note < 128; ++note)
        expected += (note % 12 == 2 || note % 12 == 9) ? 1 : 0;  // D and A
    const QndlTidelockGlobals::FilteredNotes& notes = q->Notes(0);
    ASSERT_EQ(notes.Count(), expected);
    for (int32_t k = 0; k < notes.Count(); ++k)
        EXPECT_TRUE(notes.Note(k) % 12 == 2 || notes.Note(k) % 12 == 9) << notes.Note(k);
    EXPECT_EQ(q->Notes(1).Count(), 128);  // the right channel asks for no scale

    const QN::ValueStrings* names = nullptr;
    ASSERT_EQ(q->GetParameterValueStrings(0, kScaleL, &names), 0);
    ASSERT_EQ(names->count, 1u);
    EXPECT_STREQ(names->names[0], "(none)");
    EXPECT_EQ(q->ParameterInfo(kScaleL)->max, 0.0f);
}

TEST_F(QuantizerTest, StateCarriesTheSetAndItsName) {
    ASSERT_EQ(SetSet(*q, MakeSet({0.0f, 0.1f, 0.2f}, {48, 50, 52})), 0);
    ASSERT_EQ(AudioUnitSetProperty(q, QndlTidelockGlobals::kCalibrationNameProperty, 0, 0, "mine", 5), 0);
    q->SetParameter(kEnableL, 1);
    q->SetParameter(kModeL, kModeCalibrated);
    ASSERT_EQ(Run({0.15f}), (std::vector<float>{0.1f}));
    Steinberg::MemoryStream saved;
    ASSERT_EQ(q->getState(&saved), Steinberg::kResultOk);

    ASSERT_EQ(SetSet(*q, MakeSet({0.5f, 0.6f}, {1, 2})), 0);
    ASSERT_EQ(Run({0.15f}), (std::vector<float>{0.5f}));
    saved.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(q->setState(&saved), Steinberg::kResultOk);
    EXPECT_EQ(Name(*q), "mine");
    EXPECT_EQ(Run({0.15f}), (std::vector<float>{0.1f}));  // from the next block on
    EXPECT_EQ(LastNote(0), 50);
}

// The binary search over rising values against the count of entries from the start that do not
// exceed x.
TEST(QuantizerKernels, RisingSetsAreSearchedAsCountedFromTheStart) {
    uint32_t noise = 7;
    auto next = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<float>(noise >> 8) * (2.0f / 16777216.0f) - 1.0f;
    };
    for (int32_t count : {2, 3, 5, 64, 128, 129}) {
        CalibrationSet set{};
        set.count = count;
        for (int32_t k = 0; k < count; ++k) {
            set.value[k] = static_cast<float>(k / 2) * 0.01f - 0.3f;  // rising, with repeats
            set.note[k] = k;
        }
        QndlTidelockGlobals::FilteredNotes notes;
        notes.Build(set, {});
        for (int i = 0; i < 2000; ++i) {
            const float x = i % 7 == 0 ? set.value[static_cast<size_t>(i) % static_cast<size_t>(count)] : next();
            int32_t below = 0;
            while (below + 1 < count && set.value[below + 1] <= x)
                ++below;
            int32_t note = -7;
            const float out = notes(x, 0, note);
            if (x >= set.value[count - 1]) {
                EXPECT_EQ(out, set.value[count - 1]);
                EXPECT_EQ(note, -7);
            } else {
                ASSERT_EQ(note, below) << count << " " << x;
                EXPECT_EQ(out, set.value[below]);
            }
        }
    }
}

// Scales come from the instance's MIDI script; the scale parameters offer their names.
class QuantizerScales : public ::testing::Test {
protected:
    void SetUp() override {
        scripts.Write("scales.lua",
                      "addScale('Major', {1, 3, 5, 6, 8, 10, 12})\n"
                      "addScale('Fifths', {1, 8})\n");
        q = static_cast<QndlTidelock*>(
            static_cast<Steinberg::Vst::IAudioProcessor*>(QndlTidelockBase::Create<QndlTidelock>()));
        runner = std::make_unique<TLTest::BlockRunner>(q);
    }
    TLTest::ScriptFolder scripts{"Tidelock Quantizer"};
    QndlTidelock* q = nullptr;  // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
};

TEST_F(QuantizerScales, ScriptScalesFilterTheNotesFromTheKey) {
    ASSERT_EQ(q->Scales().Count(), 2);
    EXPECT_EQ(q->Scales().Mask(0), 0xAB5);
    const QN::ValueStrings* names = nullptr;
    ASSERT_EQ(q->GetParameterValueStrings(0, kScaleR, &names), 0);
    ASSERT_EQ(names->count, 2u);
    EXPECT_STREQ(names->names[0], "Major");
    EXPECT_STREQ(names->names[1], "Fifths");
    EXPECT_EQ(q->ParameterInfo(kScaleL)->max, 1.0f);

    // Every note 0..127 (Dunnet), C major degrees from the key D: D major.
    ASSERT_EQ(AudioUnitSetProperty(q, QndlTidelockGlobals::kDunnetCalibrationProperty, 0, 0, "", 1), 0);
    q->SetParameter(kEnableL, 1);
    q->SetParameter(kModeL, kModeCalibrated);
    q->SetParameter(kEnableScaleL, 1);
    q->SetParameter(kKeyL, 2);
    runner->Run(64);
    const bool inDMajor[12] = {false, true, true, false, true, false, true, true, false, true, false, true};
    int expected = 0;
    for (int note = 0; note < 128; ++note)
        expected += inDMajor[note % 12] ? 1 : 0;
    const QndlTidelockGlobals::FilteredNotes& notes = q->Notes(0);
    ASSERT_EQ(notes.Count(), expected);
    for (int32_t k = 0; k < notes.Count(); ++k)
        EXPECT_TRUE(inDMajor[notes.Note(k) % 12]) << notes.Note(k);
    EXPECT_EQ(q->Notes(1).Count(), 128);  // the right channel's filter stays off

    // Key offset moves the key on: D + 3 = F, second scale (1 and 8: F and C).
    q->SetParameter(kKeyOffsetL, 3);
    q->SetParameter(kScaleL, 1);
    runner->Run(64);
    for (int32_t k = 0; k < notes.Count(); ++k)
        EXPECT_TRUE(notes.Note(k) % 12 == 5 || notes.Note(k) % 12 == 0) << notes.Note(k);

    // Notes far below 0 from an outside set still find their degree.
    CalibrationSet set = MakeSet({-0.3f, -0.2f, 0.1f}, {-250, -249, 2});  // D, D#, D
    ASSERT_EQ(SetSet(*q, set), 0);
    q->SetParameter(kKeyOffsetL, 0);
    q->SetParameter(kScaleL, 0);
    q->SetParameter(kKeyL, 0);  // C major: D is in, D# is not
    runner->Run(64);
    ASSERT_EQ(notes.Count(), 2);
    EXPECT_EQ(notes.Note(0), -250);
    EXPECT_EQ(notes.Note(1), 2);
}

} // namespace
