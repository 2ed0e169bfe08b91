// The Voice Controller's hardware modes: Halvard frames of five bytes and the Dunnet and Fenrow
// CV streams in one byte slot of a Halvard or Corvel frame, read back by reference decoders of
// the wire format written here, on the object and through the built bundle.
#include "plugins/VoiceController/QndlTidelockVoiceController.h"
#include "plugins/expander/ExpanderWord.h"
#include "platform/Preferences.h"
#include "support/BlockRunner.h"

#include "host/ScopedInstance.h"
#include "support/VoiceControllerStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

using namespace Steinberg;
using namespace QndlTidelockVoiceController;
using QndlTidelockExpander::FrameWords;
using QndlTidelockExpander::ThruWord;

namespace {

class PreferencesHome : public ::testing::Environment {
public:
    void SetUp() override {
        char path[] = "/tmp/vc-expander-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        setenv("XDG_CONFIG_HOME", path, 1);
        SetPrefInt("VC output arrangement", 1);
    }
};
const auto* const g_home = ::testing::AddGlobalTestEnvironment(new PreferencesHome);

const char* const kClass = "TL Voice Controller";
constexpr double kCatA = 8388608.0;
constexpr double kCatB = 8388480.0;
constexpr int32_t kBlock = 512;

// ---------------------------------------------------------------------------------------------
// Reference decoders of the wire format

// The nearest 24-bit word to a sample, in double precision.
int32_t ReadWord(float sample, double scale) {
    return static_cast<int32_t>(std::llround(static_cast<double>(sample) * scale) & 0xFFFFFF);
}

struct Frame {
    int32_t left, right;
};

// Data bytes 1..6 of a frame (index 0..5). Halvard: b5 split over the low bytes' high nibbles,
// no sixth byte. Corvel: three bytes per word.
std::vector<int> FrameBytes(Frame f, bool corvel) {
    const int l = f.left, r = f.right;
    if (corvel)
        return {l >> 16 & 0xFF, l >> 8 & 0xFF, l & 0xFF, r >> 16 & 0xFF, r >> 8 & 0xFF, r & 0xFF};
    return {l >> 16 & 0xFF, l >> 8 & 0xFF, r >> 16 & 0xFF, r >> 8 & 0xFF, (l & 0xF0) | (r >> 4 & 0x0F), 0};
}

struct Message {
    int start;  // sample of the first byte
    int channel;
    int code;
};

// Dunnet: byte 1 is code bits 0..6 with bit 7 clear, byte 2 is 1 cc hhhhh (channel, bits 7..11).
std::vector<Message> DecodeDunnet(const std::vector<int>& bytes) {
    std::vector<Message> messages;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const int low = bytes[i], high = bytes[i + 1];
        if ((low & 0x80) != 0 || (high & 0x80) == 0) {
            ADD_FAILURE() << "no Dunnet message at sample " << i;
            break;
        }
        messages.push_back({static_cast<int>(i), high >> 5 & 3, (high & 0x1F) << 7 | low});
    }
    return messages;
}

// Fenrow: 1 00 lllll (bits 0..4), 000 mmmmm (bits 5..9), 0 b6 b5 cc hh with b5 for channels 0..3
// and b6 for 4..7.
std::vector<Message> DecodeFenrow(const std::vector<int>& bytes) {
    std::vector<Message> messages;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
        const int b1 = bytes[i], b2 = bytes[i + 1], b3 = bytes[i + 2];
        const bool low = (b3 & 0xE0) == 0x20, high = (b3 & 0xE0) == 0x40;
        if ((b1 & 0xE0) != 0x80 || (b2 & 0xE0) != 0 || !(low || high)) {
            ADD_FAILURE() << "no Fenrow message at sample " << i;
            break;
        }
        messages.push_back({static_cast<int>(i), (high ? 4 : 0) + (b3 >> 2 & 3), (b3 & 3) << 10 | b2 << 5 | (b1 & 0x1F)});
    }
    return messages;
}

// ---------------------------------------------------------------------------------------------
// Through the bundle

// A linear parameter at a plain value, through its table range.
void SetPlain(TLHost::Instance& vc, Vst::ParamID id, double plain) {
    const QndlParamInfo& info = VoiceControllerParameterTable()[id];
    ASSERT_EQ(vc.setParamNormalized(id, (plain - info.min) / (info.max - info.min)), kResultOk) << id;
}

// Indexed parameter at index k of 0..max.
void SetIndex(TLHost::Instance& vc, Vst::ParamID id, int k, int max) {
    ASSERT_EQ(vc.setParamNormalized(id, static_cast<double>(k) / max), kResultOk) << id;
}

std::vector<Frame> Frames(TLHost::Instance& vc, int32_t frames, double scale) {
    std::vector<Frame> out;
    for (int32_t i = 0; i < frames; ++i)
        out.push_back({ReadWord(vc.outputChannel(0)[i], scale), ReadWord(vc.outputChannel(1)[i], scale)});
    return out;
}


// Output n (1..6), matrix signal k.
Vst::ParamID Matrix(int n, int k) { return static_cast<Vst::ParamID>(MatrixParameter(n - 1, k)); }

// A held note 60 under the Halvard calibration: b1 is its pitch 48/255 (code 12 x 4), b2 the
// open gate, b3..b5 set by the offsets; the frames of both categories carry the same bytes.
TEST(VoiceControllerExpander, HalvardHeldNoteFramesThroughTheBundle) {
    TLHost::ScopedInstance vc(TL_BUNDLE_PATH, kClass);
    ASSERT_EQ(vc->setState(TLTest::HalvardState(*vc)), kResultOk);
    SetIndex(*vc, kHardwareMode, kHardwareHalvard, 3);
    for (int n = 3; n <= 5; ++n)
        SetPlain(*vc, Matrix(n, kSignalEnv1 + n - 3), 0.0);
    SetPlain(*vc, kFirstBipolar, 1.0);             // b3 bipolar
    SetPlain(*vc, Matrix(3, kSignalOffset), -1.0);  // bipolar -1: 1
    SetPlain(*vc, Matrix(4, kSignalOffset), (0x78 + 0.25) / 255.0);
    SetPlain(*vc, Matrix(5, kSignalOffset), (0x9A + 0.25) / 255.0);
    SetPlain(*vc, kFirstOutputSmoothing, 100.0);    // frames are never smoothed
    SetPlain(*vc, kFirstOutputSmoothing + 1, 100.0);
    vc->inputEvents().addNoteOn(0, 0, 60, 1.0f);

    const std::vector<int> expected = {0x30, 0xFF, 0x01, 0x78, 0x9A, 0};
    struct Case {
        int category;
        double scale;
    };
    // The category switches between blocks of one instance.
    for (const Case& c : {Case{0, kCatA}, Case{1, kCatB}, Case{0, kCatA}}) {
        SetIndex(*vc, kInterfaceCategory, c.category, 1);
        ASSERT_EQ(vc->process(kBlock), kResultOk);
        const std::vector<Frame> frames = Frames(*vc, kBlock, c.scale);
        for (int32_t i = 0; i < kBlock; ++i) {
            ASSERT_EQ(FrameBytes(frames[static_cast<size_t>(i)], false), expected) << c.category << " @" << i;
            // The words themselves, low nibbles clear.
            ASSERT_EQ(frames[static_cast<size_t>(i)].left, 0x30FF90) << i;
            ASSERT_EQ(frames[static_cast<size_t>(i)].right, 0x0178A0) << i;
            // A thru input of the same category reads them back bit for bit.
            ASSERT_EQ(ThruWord(vc->outputChannel(0)[i], static_cast<float>(c.scale)), 0x30FF90) << i;
            ASSERT_EQ(ThruWord(vc->outputChannel(1)[i], static_cast<float>(c.scale)), 0x0178A0) << i;
        }
        // The samples are those of the category: w / S.
        EXPECT_EQ(vc->outputChannel(0)[0], static_cast<float>(0x30FF90) / static_cast<float>(c.scale)) << c.category;
    }
}

struct StreamCase {
    const char* name;
    int layout;  // "Target Hardware": 0 Halvard, 1 Corvel
    int slot;    // "Target Channel" 0..5
    int category;
};

const StreamCase kStreamCases[] = {
    {"Halvard slot 1, Cat A", 0, 0, 0}, {"Halvard slot 3, Cat B", 0, 2, 1}, {"Halvard slot 5", 0, 4, 0},
    {"Corvel slot 3", 1, 2, 0},         {"Corvel slot 6, Cat B", 1, 5, 1},
};

// The byte of one slot in every frame; every other byte of the frame must be 0.
std::vector<int> SlotBytes(const std::vector<Frame>& frames, const StreamCase& c) {
    std::vector<int> bytes;
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::vector<int> all = FrameBytes(frames[i], c.layout == 1);
        for (int b = 0; b < 6; ++b)
            if (b != c.slot && all[static_cast<size_t>(b)] != 0)
                ADD_FAILURE() << c.name << ": byte " << b + 1 << " set @" << i;
        bytes.push_back(all[static_cast<size_t>(c.slot)]);
    }
    return bytes;
}

void SetStreamTarget(TLHost::Instance& vc, int mode, const StreamCase& c) {
    SetIndex(vc, kHardwareMode, mode, 3);
    SetIndex(vc, kTargetHardware, c.layout, 1);
    SetIndex(vc, kTargetChannel, c.slot, 5);
    SetIndex(vc, kInterfaceCategory, c.category, 1);
}

// Outputs 1..4 at 0, 0.5, -1 and 1: codes 2048, 3072, 1 and 4095 (x * 2047 + 2048.5, truncated),
// sent channel by channel, two bytes each; channel 0 as 0x00 then 0x90.
TEST(VoiceControllerExpander, DunnetStreamThroughTheBundle) {
    const int codes[4] = {2048, 3072, 1, 4095};
    for (const StreamCase& c : kStreamCases) {
        TLHost::ScopedInstance vc(TL_BUNDLE_PATH, kClass);
        SetStreamTarget(*vc, kHardwareDunnet, c);
        SetPlain(*vc, Matrix(2, kSignalOffset), 0.5);
        SetPlain(*vc, Matrix(3, kSignalOffset), -1.0);
        SetPlain(*vc, Matrix(4, kSignalOffset), 1.0);
        std::vector<int> bytes;
        for (int block = 0; block < 2; ++block) {
            ASSERT_EQ(vc->process(kBlock), kResultOk);
            const std::vector<int> more = SlotBytes(Frames(*vc, kBlock, c.category ? kCatB : kCatA), c);
            bytes.insert(bytes.end(), more.begin(), more.end());
        }
        EXPECT_EQ(bytes[0], 0x00) << c.name;
        EXPECT_EQ(bytes[1], 0x90) << c.name;
        const std::vector<Message> messages = DecodeDunnet(bytes);
        ASSERT_EQ(messages.size(), 2u * kBlock / 2) << c.name;
        for (size_t m = 0; m < messages.size(); ++m) {
            ASSERT_EQ(messages[m].channel, static_cast<int>(m % 4)) << c.name << " message " << m;
            ASSERT_EQ(messages[m].code, codes[m % 4]) << c.name << " message " << m;
        }
    }
}

// The Halvard layout has no sixth byte: a stream aimed at slot 6 leaves every frame empty.
TEST(VoiceControllerExpander, HalvardLayoutDropsSlotSix) {
    for (int mode : {kHardwareDunnet, kHardwareFenrow}) {
        TLHost::ScopedInstance vc(TL_BUNDLE_PATH, kClass);
        SetStreamTarget(*vc, mode, StreamCase{"slot 6", 0, 5, 0});
        SetPlain(*vc, Matrix(1, kSignalOffset), 0.7);
        ASSERT_EQ(vc->process(kBlock), kResultOk);
        for (int32_t i = 0; i < kBlock; ++i) {
            ASSERT_EQ(vc->outputChannel(0)[i], 0.0f) << mode << " @" << i;
            ASSERT_EQ(vc->outputChannel(1)[i], 0.0f) << mode << " @" << i;
        }
    }
}

// Right after creation every channel is sent once in order, even one whose code is 0 (output 1
// at -2) and the unused channels 6 and 7 (0 V, code 2048); then, with nothing changed, the
// channel before the slot reached (7) repeats until a channel changes, which takes the next
// message start.
TEST(VoiceControllerExpander, FenrowStreamThroughTheBundle) {
    const int first[8] = {0, 3072, 1, 4095, 2048 + 614, 2048 - 1023, 2048, 2048};
    for (const StreamCase& c : kStreamCases) {
        TLHost::ScopedInstance vc(TL_BUNDLE_PATH, kClass);
        SetStreamTarget(*vc, kHardwareFenrow, c);
        SetPlain(*vc, kGateClosedVoltage, -1.0);
        SetPlain(*vc, Matrix(1, kSignalGate), 1.0);
        SetPlain(*vc, Matrix(1, kSignalOffset), -1.0);  // -2: code 0
        SetPlain(*vc, Matrix(2, kSignalGate), 0.0);
        SetPlain(*vc, Matrix(2, kSignalOffset), 0.5);
        SetPlain(*vc, Matrix(3, kSignalOffset), -1.0);
        SetPlain(*vc, Matrix(4, kSignalOffset), 1.0);
        SetPlain(*vc, Matrix(5, kSignalOffset), 0.3);   // 614.1 + 2048.5
        SetPlain(*vc, Matrix(6, kSignalOffset), -0.5);  // -1023.5 + 2048.5
        const double scale = c.category ? kCatB : kCatA;
        ASSERT_EQ(vc->process(kBlock), kResultOk);
        std::vector<int> bytes = SlotBytes(Frames(*vc, kBlock, scale), c);
        SetPlain(*vc, Matrix(3, kSignalOffset), 0.25);  // 511.75 + 2048.5: code 2560
        ASSERT_EQ(vc->process(kBlock), kResultOk);
        const std::vector<int> more = SlotBytes(Frames(*vc, kBlock, scale), c);
        bytes.insert(bytes.end(), more.begin(), more.end());

        const std::vector<Message> messages = DecodeFenrow(bytes);
        ASSERT_EQ(messages.size(), 2u * kBlock / 3) << c.name;
        for (size_t m = 0; m < messages.size(); ++m) {
            const Message& msg = messages[m];
            if (m < 8) {
                ASSERT_EQ(msg.channel, static_cast<int>(m)) << c.name << " message " << m;
                ASSERT_EQ(msg.code, first[m]) << c.name << " message " << m;
            } else if (msg.start < kBlock) {
                ASSERT_EQ(msg.channel, 7) << c.name << " message " << m;
                ASSERT_EQ(msg.code, 2048) << c.name << " message " << m;
            } else {
                // Channel 2 changed; from then on it is the one before every slot reached.
                ASSERT_EQ(msg.channel, 2) << c.name << " message " << m;
                ASSERT_EQ(msg.code, 2560) << c.name << " message " << m;
            }
        }
    }
}

// Outputs 1..6, each its offset alone, for the bus tests below.
constexpr float kOffsetOutputs[6] = {0.2f, 0.6f, 0.25f, 0.5f, 0.75f, -0.3f};
// Halvard byte: clamp(int(x * 255 + 0.5)); CV code: clamp(trunc(x * 2047 + 2048.5)).
int ByteOf(float x) { return std::clamp(static_cast<int>(x * 255.0f + 0.5f), 0, 255); }
int CodeOf(float x) { return std::clamp(static_cast<int>(x * 2047.0f + 2048.5f), 0, 4095); }

// One block in a hardware mode, with all three output buses or only the first; the bytes and
// codes decoded from the frame must be those of the six outputs.
void ExpectEveryOutputEncoded(int mode, bool allBuses) {
    const StreamCase slot1{"Halvard slot 1", 0, 0, 0};
    TLHost::ScopedInstance vc(TL_BUNDLE_PATH, kClass);
    if (!allBuses) {
        vc->stop();
        ASSERT_EQ(vc->activateBus(Vst::kAudio, Vst::kOutput, 1, false), kResultOk);
        ASSERT_EQ(vc->activateBus(Vst::kAudio, Vst::kOutput, 2, false), kResultOk);
        vc->prepare();
    }
    ASSERT_EQ(vc->outputChannelCount(), allBuses ? 6 : 2);
    SetStreamTarget(*vc, mode, slot1);
    const int defaults[6] = {kSignalPitch, kSignalGate, kSignalEnv1, kSignalEnv2, kSignalEnv3, kSignalTrigger};
    for (int n = 1; n <= 6; ++n) {
        SetPlain(*vc, Matrix(n, defaults[n - 1]), 0.0);
        SetPlain(*vc, Matrix(n, kSignalOffset), kOffsetOutputs[n - 1]);
    }
    ASSERT_EQ(vc->process(kBlock), kResultOk);
    const std::vector<Frame> frames = Frames(*vc, kBlock, kCatA);
    const float* outs = kOffsetOutputs;

    if (mode == kHardwareHalvard) {
        const std::vector<int> expected = {ByteOf(outs[0]), ByteOf(outs[1]), ByteOf(outs[2]),
                                           ByteOf(outs[3]), ByteOf(outs[4]), 0};
        for (int32_t i = 0; i < kBlock; ++i)
            ASSERT_EQ(FrameBytes(frames[static_cast<size_t>(i)], false), expected) << "@" << i;
    } else if (mode == kHardwareDunnet) {
        const std::vector<Message> messages = DecodeDunnet(SlotBytes(frames, slot1));
        ASSERT_EQ(messages.size(), static_cast<size_t>(kBlock / 2));
        for (size_t m = 0; m < messages.size(); ++m) {
            ASSERT_EQ(messages[m].channel, static_cast<int>(m % 4)) << "message " << m;
            ASSERT_EQ(messages[m].code, CodeOf(outs[m % 4])) << "message " << m;
        }
    } else {
        // Right after creation every channel is sent once, in order; 6 and 7 carry 0 V.
        const std::vector<Message> messages = DecodeFenrow(SlotBytes(frames, slot1));
        ASSERT_GE(messages.size(), 8u);
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(messages[static_cast<size_t>(c)].channel, c);
            EXPECT_EQ(messages[static_cast<size_t>(c)].code, CodeOf(c < 6 ? outs[c] : 0.0f)) << "channel " << c;
        }
    }
}

// The encoders read all six outputs whatever output buses the host gives: with only the first
// stereo bus (the one that carries the frame) they send what they send with all three.
TEST(VoiceControllerExpander, EncodersReadEveryOutputWhateverTheBuses) {
    ASSERT_EQ(ByteOf(kOffsetOutputs[2]), 64);
    ASSERT_EQ(ByteOf(kOffsetOutputs[3]), 128);
    ASSERT_EQ(ByteOf(kOffsetOutputs[4]), 191);
    for (int mode : {kHardwareHalvard, kHardwareDunnet, kHardwareFenrow}) {
        for (bool allBuses : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << (allBuses ? ", all buses" : ", first bus only"));
            ExpectEveryOutputEncoded(mode, allBuses);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// On the object

class VoiceControllerObject : public ::testing::Test {
protected:
    void SetUp() override {
        vc = new QndlTidelock(false);
        runner = std::make_unique<TLTest::BlockRunner>(vc, kBlock, 48000.0);
    }
    void TearDown() override { runner.reset(); }

    void Run(int frames) { runner->Run(frames, {1}, {2, 2, 2}); }
    const std::vector<float>& Out(int output) { return runner->outBuffers[static_cast<size_t>(output - 1)]; }
    void Set(int id, float plain) { vc->SetParameter(id, plain); }

    QndlTidelock* vc = nullptr;  // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
};

// Bytes of Halvard mode from output values (clamp(int(x * 255 + 0.5)), bipolar
// clamp(int(x * 127 + 128.5))), read from the frame words on outputs 1 and 2.
TEST_F(VoiceControllerObject, HalvardBytesFromOutputValues) {
    struct Case {
        float out[5];
        bool bipolar[3];
        int bytes[5];
    };
    const Case cases[] = {
        {{1.0f, -0.2f, 0.0f, -1.0f, 0.5f}, {true, true, false}, {255, 0, 128, 1, 128}},
        {{0.0f, 0.5f, 1.0f, 1.0f, -1.0f}, {true, false, true}, {0, 128, 255, 255, 1}},
        {{0.001f, 0.002f, -0.003f, 0.4f, 0.998f}, {false, false, false}, {0, 1, 0, 102, 254}},
        {{0.5f, 0.25f, -0.5f, 0.75f, 0.001f}, {true, true, true}, {128, 64, 65, 223, 128}},
    };
    for (int n = 3; n <= 5; ++n)
        Set(MatrixParameter(n - 1, kSignalEnv1 + n - 3), 0.0f);
    Set(MatrixParameter(0, kSignalPitch), 0.0f);
    Set(kHardwareMode, kHardwareHalvard);
    for (const Case& c : cases) {
        for (int n = 0; n < 5; ++n)
            Set(MatrixParameter(n, kSignalOffset), c.out[n]);
        Set(MatrixParameter(1, kSignalGate), 0.0f);
        for (int b = 0; b < 3; ++b)
            Set(kFirstBipolar + b, c.bipolar[b] ? 1.0f : 0.0f);
        Run(8);
        const std::vector<int> bytes = FrameBytes({ReadWord(Out(1)[7], kCatA), ReadWord(Out(2)[7], kCatA)}, false);
        for (int n = 0; n < 5; ++n)
            EXPECT_EQ(bytes[static_cast<size_t>(n)], c.bytes[n]) << c.out[n] << " byte " << n + 1;
        // Outputs 3 to 5 keep their values; the editor sees the frame's bytes.
        EXPECT_EQ(Out(3)[7], vc->GetParameter(MatrixParameter(2, kSignalOffset)));
        const uint8_t* editor = vc->GetDataToGui()->expanderBytes;
        for (int n = 0; n < 5; ++n)
            EXPECT_EQ(editor[n], c.bytes[n]) << "editor byte " << n + 1;
    }
}

// Values no parameter can reach: saturate, NaN reads as 0.
TEST(VoiceControllerBytes, OutsideValuesSaturate) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x;
        int unipolar, bipolar;
    };
    const Case cases[] = {
        {nan, 0, 128}, {inf, 255, 255}, {-inf, 0, 0}, {3e38f, 255, 255}, {-3e38f, 0, 0},
        {1.0f, 255, 255}, {-1.0f, 0, 1}, {1.5f, 255, 255}, {-0.003f, 0, 128},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnipolarByte(c.x), c.unipolar) << c.x;
        EXPECT_EQ(BipolarByte(c.x), c.bipolar) << c.x;
    }
}

// Every word the Voice Controller can write comes back bit for bit through a thru input of the
// same category.
TEST(VoiceControllerFrames, EveryWordReadsBackInBothCategories) {
    for (float scale : {8388608.0f, 8388480.0f}) {
        uint32_t lost = 0;
        for (int32_t w = 0; w < (1 << 24); ++w) {
            float left = 0.0f, right = 0.0f;
            FrameSamples(FrameWords{w, w ^ 0xFFFFF0}, scale, left, right);
            lost += ThruWord(left, scale) != w;
            lost += ThruWord(right, scale) != (w ^ 0xFFFFF0);
        }
        EXPECT_EQ(lost, 0u) << scale;
    }
}

// A dense sample of Halvard frames through the plug-in, both categories: the words on the wire
// are the packed bytes and read back exactly.
TEST_F(VoiceControllerObject, HalvardWordsReadBackExactly) {
    for (int n = 3; n <= 5; ++n)
        Set(MatrixParameter(n - 1, kSignalEnv1 + n - 3), 0.0f);
    Set(MatrixParameter(0, kSignalPitch), 0.0f);
    Set(MatrixParameter(1, kSignalGate), 0.0f);
    Set(kHardwareMode, kHardwareHalvard);
    for (int category = 0; category <= 1; ++category) {
        Set(kInterfaceCategory, static_cast<float>(category));
        const float scale = category ? 8388480.0f : 8388608.0f;
        for (int k = 0; k < 256; ++k) {
            int bytes[5];
            for (int n = 0; n < 5; ++n) {
                bytes[n] = (k * (2 * n + 1) + 51 * n) & 0xFF;
                Set(MatrixParameter(n, kSignalOffset), (static_cast<float>(bytes[n]) + 0.25f) / 255.0f);
            }
            Run(2);
            const int32_t left = bytes[0] << 16 | bytes[1] << 8 | (bytes[4] & 0xF0);
            const int32_t right = bytes[2] << 16 | bytes[3] << 8 | (bytes[4] & 0x0F) << 4;
            ASSERT_EQ(ThruWord(Out(1)[1], scale), left) << category << " k " << k;
            ASSERT_EQ(ThruWord(Out(2)[1], scale), right) << category << " k " << k;
        }
    }
}

// Outputs 1 and 2 carry frames and are never smoothed; output 3 is smoothed but its byte is
// taken before smoothing.
TEST_F(VoiceControllerObject, HalvardSmoothingLeavesTheBytes) {
    for (int n = 3; n <= 5; ++n)
        Set(MatrixParameter(n - 1, kSignalEnv1 + n - 3), 0.0f);
    Set(MatrixParameter(0, kSignalPitch), 0.0f);
    Set(MatrixParameter(1, kSignalGate), 0.0f);
    Set(kHardwareMode, kHardwareHalvard);
    for (int n = 0; n < 3; ++n)
        Set(kFirstOutputSmoothing + n, 100.0f);
    Run(64);
    for (int n = 0; n < 3; ++n)
        Set(MatrixParameter(n, kSignalOffset), 1.0f);
    Run(64);
    for (int i = 0; i < 64; ++i) {
        const std::vector<int> bytes =
            FrameBytes({ReadWord(Out(1)[static_cast<size_t>(i)], kCatA), ReadWord(Out(2)[static_cast<size_t>(i)], kCatA)}, false);
        ASSERT_EQ(bytes[0], 255) << i;
        ASSERT_EQ(bytes[1], 255) << i;
        ASSERT_EQ(bytes[2], 255) << i;
        ASSERT_LT(Out(3)[static_cast<size_t>(i)], 1.0f) << i;
    }
}

// Switching a stream mode on later still sends every channel once: nothing counts as sent
// before it was.
TEST_F(VoiceControllerObject, FenrowLastSentStartNeverSent) {
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(vc->Encoder().Fenrow().LastSent(c), 4096) << c;
    Run(100);
    Set(kHardwareMode, kHardwareFenrow);
    Run(24);
    std::vector<int> bytes;
    for (size_t i = 0; i < 24; ++i)
        bytes.push_back(ReadWord(Out(1)[i], kCatA) >> 16);
    const std::vector<Message> messages = DecodeFenrow(bytes);
    ASSERT_EQ(messages.size(), 8u);
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ(messages[static_cast<size_t>(m)].channel, m);
}

} // namespace
