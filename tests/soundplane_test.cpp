// The Soundplane plug-in on the object itself: the touch table mixed onto six outputs, the
// built-in calibrations through the command queue, and touches arriving as OSC bundles over
// loopback.
#include "plugins/Soundplane/QndlTidelockSoundplane.h"
#include "plugins/dsp/CalibrationProperties.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/osc/SoundplaneData.h"
#include "support/BlockRunner.h"
#include "support/OscPlugin.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace QndlTidelockSoundplane;

namespace {

void Touch(int number, bool active, float x, float y, float z, float note) {
    QN::SoundplaneTouch& t = QN::gSoundplaneData[number - 1];
    t.x = x;
    t.y = y;
    t.z = z;
    t.note = note;
    t.active = active;
}

std::string Name(QndlTidelock& p) {
    char text[256] = {};
    uint32_t size = sizeof text;
    EXPECT_EQ(AudioUnitGetProperty(&p, QndlTidelockGlobals::kCalibrationNameProperty, 0, 0, text, &size), 0);
    return text;
}

OSStatus Command(QndlTidelock& p, uint32_t id) { return AudioUnitSetProperty(&p, id, 0, 0, "", 1); }

class SoundplaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        p = static_cast<QndlTidelock*>(
            static_cast<Steinberg::Vst::IAudioProcessor*>(QndlTidelockBase::Create<QndlTidelock>()));
        runner = std::make_unique<TLTest::BlockRunner>(p);
        for (int k = 1; k <= QN::kSoundplaneTouches; ++k)
            Touch(k, false, 0, 0, 0, 0);
    }
    // One block; the last sample of each of the six outputs.
    std::vector<float> Outputs(int32_t frames = 64) {
        runner->Run(frames, {}, {2, 2, 2});
        std::vector<float> last;
        for (int n = 0; n < kOutputCount; ++n)
            last.push_back(runner->outBuffers[static_cast<size_t>(n)].back());
        return last;
    }

    QndlTidelock* p = nullptr;  // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
};

TEST_F(SoundplaneTest, DefaultMatrixCarriesTheTouch) {
    ASSERT_EQ(Command(*p, QndlTidelockGlobals::kHalvardCalibrationProperty), 0);
    Outputs();                                  // the table changes at the start of this block
    const float note60 = 12.0f * 0.015686275f;  // Halvard: 4/255 per semitone, 0 at note 48
    struct Case {
        float touchNote;
        float expectedNote;
    };
    for (const Case& c : {Case{60, note60}, Case{60.5f, note60 + 0.5f * 0.015686275f},
                          Case{130, 15 * 0.015686275f},  // looked up as 127
                          Case{-2, 16 * 0.015686275f}}) {  // as 0
        SCOPED_TRACE(c.touchNote);
        Touch(1, true, 0.2f, 0.3f, 0.4f, c.touchNote);
        const std::vector<float> out = Outputs();
        EXPECT_FLOAT_EQ(out[0], c.expectedNote);
        EXPECT_EQ(out[1], 1.0f);
        EXPECT_EQ(out[2], 0.2f);
        EXPECT_EQ(out[3], 0.3f);
        EXPECT_EQ(out[4], 0.4f);
        EXPECT_EQ(out[5], 0.0f);
    }
}

TEST_F(SoundplaneTest, VoiceOffGivesZerosThroughTheSmoothers) {
    Touch(1, true, 0.2f, 0.3f, 0.4f, 60);
    p->SetParameter(CoefficientId(5, kOffset), 0.5f);
    EXPECT_EQ(Outputs()[5], 0.5f);
    p->SetParameter(kFirstSmoothing + 5, 10);  // 480 samples for a swing of 2
    p->SetParameter(kVoiceID, 0);
    runner->Run(64, {}, {2, 2, 2});
    EXPECT_FLOAT_EQ(runner->outBuffers[5][0], 0.5f - 2.0f / 480.0f);
    const std::vector<float> out = Outputs(512);
    EXPECT_EQ(out, std::vector<float>(kOutputCount, 0.0f));
}

TEST_F(SoundplaneTest, MatrixMixesEverySource) {
    Touch(7, true, 0.25f, -0.5f, 0.75f, 0);
    p->SetParameter(kVoiceID, 7);
    const float coefficients[kSourceCount] = {0.125f, 1.0f, -0.25f, 0.5f, 1.0f, -1.0f};
    for (int k = 0; k < kSourceCount; ++k)
        p->SetParameter(CoefficientId(3, k), coefficients[k]);
    // z x Z + (y x Y + x x X) + (gate x Gate + (note x Note + Offset)); note 0 reads 0.
    const float expected = (0.75f * -1.0f + (-0.5f * 1.0f + 0.25f * 0.5f)) + (1.0f * -0.25f + (0.0f + 0.125f));
    EXPECT_EQ(Outputs()[3], expected);
}

TEST_F(SoundplaneTest, GateZHoldsZOnlyWhileTouched) {
    Touch(1, true, 0.2f, 0.3f, 0.4f, 60);
    EXPECT_EQ(Outputs()[4], 0.4f);
    Touch(1, false, 0.2f, 0.3f, 0.4f, 60);
    EXPECT_EQ(Outputs()[4], 0.4f);  // "Gate Z" off: the last z stays
    EXPECT_EQ(Outputs()[1], 0.0f);
    p->SetParameter(kGateZ, 1);
    EXPECT_EQ(Outputs()[4], 0.0f);
    Touch(1, true, 0.2f, 0.3f, 0.6f, 60);
    EXPECT_EQ(Outputs()[4], 0.6f);
}

TEST_F(SoundplaneTest, BuiltInCalibrationNamesAtOnceAndLoadsAtTheNextBlock) {
    ASSERT_EQ(Command(*p, QndlTidelockGlobals::kDunnetCalibrationProperty), 0);
    EXPECT_EQ(Name(*p), "<Dunnet Calibration>");
    EXPECT_EQ(p->Table().Value(0), 0.0f);
    Outputs();
    EXPECT_FLOAT_EQ(p->Table().Value(0), -60.0f * 0.015628817f);
    EXPECT_EQ(p->Table().Value(60), 0.0f);
}

// A command that the full queue cannot take fails, and the name stays that of the table to come.
TEST_F(SoundplaneTest, FullCommandQueueRefusesTheCommandAndKeepsTheName) {
    int taken = 0;
    while (taken < 1000 && Command(*p, QndlTidelockGlobals::kDunnetCalibrationProperty) == 0)
        ++taken;
    EXPECT_EQ(taken, 63);
    EXPECT_NE(Command(*p, QndlTidelockGlobals::kHalvardCalibrationProperty), 0);
    EXPECT_EQ(Name(*p), "<Dunnet Calibration>");
    Outputs();
    EXPECT_FLOAT_EQ(p->Table().Value(0), -60.0f * 0.015628817f);  // Dunnet, as named
    EXPECT_EQ(Command(*p, QndlTidelockGlobals::kHalvardCalibrationProperty), 0);
    EXPECT_EQ(Name(*p), "<Halvard Calibration>");
}

TEST_F(SoundplaneTest, MidiLearnSwitchAndDisplayTexts) {
    const uint8_t on = 1, off = 0;
    ASSERT_EQ(AudioUnitSetProperty(p, 64130, 0, 0, &on, 1), 0);
    uint8_t value = 0;
    uint32_t size = 1;
    ASSERT_EQ(AudioUnitGetProperty(p, 64130, 0, 0, &value, &size), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(AudioUnitSetProperty(p, 64130, 0, 0, &off, 1), 0);
    ASSERT_EQ(AudioUnitGetProperty(p, 64130, 0, 0, &value, &size), 0);
    EXPECT_EQ(value, 0);

    struct Case {
        int id;
        float value;
        bool answered;
        const char* text;
    };
    const Case cases[] = {
        {kVoiceID, 0, true, "Off"},          {kVoiceID, 3, true, nullptr},
        {kOSCPortOffset, 0, true, "Off"},    {kFirstSmoothing + 2, -0.5f, true, "Off"},
        {kFirstSmoothing + 5, 1, true, nullptr}, {kGateZ, 0, false, nullptr},
        {CoefficientId(0, kNote), 0, false, nullptr},
    };
    for (const Case& c : cases) {
        AudioUnitParameterStringFromValue request{};
        request.inParamID = static_cast<uint32_t>(c.id);
        request.inValue = &c.value;
        EXPECT_EQ(p->GetParameterStringFromValue(request), c.answered) << c.id;
        EXPECT_STREQ(request.outString, c.text) << c.id;
    }
    EXPECT_STREQ(p->ParameterInfo(CoefficientId(5, kZ))->name, "Output 6 Z");
    EXPECT_STREQ(p->ParameterInfo(kFirstSmoothing)->name, "Output 1 Smoothing");
    EXPECT_EQ(p->ParameterInfo(CoefficientId(2, kX))->defaultValue, 1.0f);
}

// Touches sent as OSC bundles to the instance's server reach its outputs; a bundle with a
// non-finite value is refused and leaves the touch as it was.
TEST_F(SoundplaneTest, TouchBundlesOverLoopbackReachTheOutputs) {
    QN::OSCHelper* osc = nullptr;
    uint32_t size = sizeof osc;
    ASSERT_EQ(AudioUnitGetProperty(p, kOSCHelperProperty, 0, 0, &osc, &size), 0);
    const uint16_t port = TLTest::Listen(*osc);
    ASSERT_NE(port, 0);
    TLTest::OscClient client;
    using TLTest::Bundle;
    using TLTest::Msg;
    const TLTest::Bytes frame = Msg("/t3d/frm").I(1).I(0).Bytes();
    p->SetParameter(kVoiceID, 3);

    TLTest::Exchange(client, port, Bundle({frame, Msg("/t3d/tch3").F(0.5f).F(0.25f).F(0.8f).F(64).Bytes()}));
    std::vector<float> out = Outputs();
    EXPECT_EQ(out[0], 0.0f);  // an empty table maps every note to 0
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 0.5f);
    EXPECT_EQ(out[3], 0.25f);
    EXPECT_EQ(out[4], 0.8f);

    TLTest::Exchange(client, port, Bundle({frame, Msg("/t3d/tch3").F(NAN).F(0.1f).F(0.2f).F(64).Bytes()}));
    EXPECT_EQ(Outputs(), out);

    TLTest::Exchange(client, port, Bundle({frame, Msg("/t3d/tch3").F(0.75f).F(0.5f).F(0.0f).F(64).Bytes()}));
    out = Outputs();
    EXPECT_EQ(out[1], 0.0f);  // lifted
    EXPECT_EQ(out[2], 0.75f);
    EXPECT_EQ(out[4], 0.0f);
}

} // namespace

namespace {

// The chunk ids of a state blob in their order: header of 12 bytes, then {id, length, data}.
std::vector<uint32_t> ChunkOrder(Steinberg::MemoryStream& blob) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(blob.getData());
    const size_t size = static_cast<size_t>(blob.getSize());
    auto u32 = [bytes](size_t at) {
        return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
               static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    };
    std::vector<uint32_t> ids;
    for (size_t at = 12; at + 8 <= size; at += 8 + u32(at + 4))
        ids.push_back(u32(at));
    return ids;
}

int g_nameNotices = 0;
void CountNameNotice(void*, QndlAuBase*, uint32_t id, uint32_t, uint32_t) {
    if (id == QndlTidelockGlobals::kCalibrationNameProperty)
        ++g_nameNotices;
}

// The name is saved before the table, and restoring tells the name's listeners; the restored
// table maps the touch's note as the saved one did.
TEST_F(SoundplaneTest, StateSavesTheNameThenTheTable) {
    ASSERT_EQ(Command(*p, QndlTidelockGlobals::kHalvardCalibrationProperty), 0);
    Outputs();
    Steinberg::MemoryStream saved;
    ASSERT_EQ(p->getState(&saved), Steinberg::kResultOk);
    EXPECT_EQ(ChunkOrder(saved), (std::vector<uint32_t>{0x7061726D, 0x63616C66, 0x63616C74}));  // parm calf calt

    auto* other = static_cast<QndlTidelock*>(
        static_cast<Steinberg::Vst::IAudioProcessor*>(QndlTidelockBase::Create<QndlTidelock>()));
    TLTest::BlockRunner otherRunner(other);
    g_nameNotices = 0;
    ASSERT_EQ(AudioUnitAddPropertyListener(other, QndlTidelockGlobals::kCalibrationNameProperty, CountNameNotice,
                                           nullptr),
              0);
    saved.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(other->setState(&saved), Steinberg::kResultOk);
    EXPECT_EQ(g_nameNotices, 1);
    EXPECT_EQ(Name(*other), "<Halvard Calibration>");
    for (int i = 0; i < 129; ++i) {
        EXPECT_EQ(other->Table().Value(i), static_cast<float>((i + 16) % 64) * 0.015686275f) << i;
        EXPECT_EQ(other->Table().Calibrated(i), i >= 48 && i <= 111) << i;
    }
    Touch(1, true, 0, 0, 0, 60);
    otherRunner.Run(64, {}, {2, 2, 2});
    EXPECT_FLOAT_EQ(otherRunner.outBuffers[0].back(), 48.0f / 255.0f);  // 12 steps of 4/255 above note 48
}

} // namespace
