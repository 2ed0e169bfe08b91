// Dunnet and Fenrow CV codes and byte streams, read back by a reference decoder of each module,
// and their test patterns.
#include "plugins/expander/CvCode.h"
#include "plugins/expander/CvTestPattern.h"
#include "plugins/expander/DunnetEncoder.h"
#include "plugins/expander/FenrowEncoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace QndlTidelockExpander;

namespace {

// Checks the two encoders without looking inside them: Render feeds known channel codes sample by
// sample and collects the bytes, a decoder written here turns those bytes back into messages, and
// the tests compare each message with the code its channel had at the message's first sample.
// CodeAt is the shared source of input, so expected values are recomputed from channel and sample
// instead of being stored. Conversion helpers and single bytes are checked against literal values,
// and the test patterns go through the same decoders. The random engines have fixed seeds, so the
// slice lengths repeat from run to run.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The cases fix a scale of 2047 codes around 2048, with rounding: 0.5 gives 3071.5, so 3072, and
// 0.1 with offset -100 gives 2048 + 205 - 100 = 2153. The result is limited only after the offset
// is added. -1.0 gives 1 but -1.001 reaches 0, and 1e30 with offset -2050 still gives 4095, so the
// input must not be cut to -1..1 first. NaN counts as 0 and keeps its offset.
TEST(CvCode, Codes) {
    const struct {
        float x;
        int32_t offset;
        int32_t code;
    } cases[] = {
        {0.0f, 0, 2048}, {1.0f, 0, 4095}, {-1.0f, 0, 1}, {0.5f, 0, 3072}, {-1.001f, 0, 0},
        {0.0f, 2050, 4095}, {0.0f, -2050, 0}, {0.1f, -100, 2153},
        {kNaN, 0, 2048}, {kNaN, 10, 2058}, {kInf, 0, 4095}, {-kInf, 0, 0}, {1e30f, -2050, 4095}, {-1e30f, 2050, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CvCode(c.x, c.offset), c.code) << c.x << " " << c.offset;
}

// One unit is 384 codes and the fraction is cut toward zero: -0.01 gives -3.84, so -3. Results
// stay within -2050..2050, infinities included, and NaN gives no offset.
TEST(CvCode, Offsets) {
    const struct {
        float setting;
        int32_t codes;
    } cases[] = {{5.34f, 2050}, {-5.34f, -2050}, {1.0f, 384}, {-0.01f, -3}, {100.0f, 2050}, {kNaN, 0}, {-kInf, -2050}};
    for (const auto& c : cases)
        EXPECT_EQ(OffsetCodes(c.setting), c.codes) << c.setting;
}

// Dunnet splits a code into 7 low and 5 high bits: for channel 2 and code 2048, byte 2 is 0x80 | 2
// << 5 | 2048 >> 7 = 0xD0. Fenrow splits it 5, 5 and 2: for channel 5 and code 4095, byte 3 is
// 0x40 for the upper four channels, 1 << 2 for the channel within them, and the top bits 3,
// together 0x47. Channels 0 to 3 use 0x20 in place of 0x40.
TEST(CvMessages, Bytes) {
    EXPECT_EQ(DunnetByte1(2048), 0x00);
    EXPECT_EQ(DunnetByte2(2, 2048), 0xD0);
    EXPECT_EQ(DunnetByte1(4095), 0x7F);
    EXPECT_EQ(DunnetByte2(3, 4095), 0xFF);
    EXPECT_EQ(FenrowByte1(4095), 0x9F);
    EXPECT_EQ(FenrowByte2(4095), 0x1F);
    EXPECT_EQ(FenrowByte3(5, 4095), 0x47);
    EXPECT_EQ(FenrowByte3(0, 0), 0x20);
    EXPECT_EQ(FenrowByte3(3, 0x400), 0x2D);
}

// One decoded message: channel, code and the sample of its first byte.
struct Message {
    int channel;
    int32_t code;
    // Counts samples of the raw stream, not undoubled bytes, so it can be passed straight to
    // CodeAt.
    size_t start;
};

// The module's side: with "SMUX Proof" every byte arrives twice and both copies must agree.
// Counts bytes that do not fit the format in `errors`.
std::vector<uint8_t> Undouble(const std::vector<uint8_t>& stream, bool smux, int& errors) {
    if (!smux)
        return stream;
    std::vector<uint8_t> bytes;
    // Stepping by pairs keeps the first copy and ignores an unpaired last byte. A pair that
    // differs adds one error but still yields a byte, so later bytes keep their position.
    for (size_t i = 0; i + 1 < stream.size(); i += 2) {
        errors += stream[i] != stream[i + 1];
        bytes.push_back(stream[i]);
    }
    return bytes;
}

// Bit 7 tells the two bytes apart: clear holds the low 7 bits, set holds the channel in bits 5 and
// 6 and the high 5 bits. For example 0x00, 0xD0 decodes to channel 2, code 16 << 7 = 2048. A byte
// 2 with no byte 1 before it is an error, while a second byte 1 simply replaces the first and
// shows up only as a shifted start or a missing message.
std::vector<Message> DecodeDunnet(const std::vector<uint8_t>& stream, bool smux, int& errors) {
    // Must be cleared before Undouble, which adds its own mismatches to the same counter.
    errors = 0;
    const std::vector<uint8_t> bytes = Undouble(stream, smux, errors);
    const size_t width = smux ? 2 : 1;
    std::vector<Message> out;
    // -1 marks that no byte 1 is waiting; 0 cannot serve because it is a valid low part.
    int low = -1;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = bytes[i];
        if ((b & 0x80) == 0) {
            low = b;
            // Index in undoubled bytes times copies per byte gives the sample of the first copy,
            // the moment at which the code is expected to be taken.
            start = i * width;
        } else if (low >= 0) {
            out.push_back({(b >> 5) & 3, (b & 0x1F) << 7 | low, start});
            low = -1;
        } else {
            ++errors;
        }
    }
    return out;
}

// Bytes are recognised by their top three bits: bit 7 opens a message, all three clear is the
// middle byte, and 0x20 or 0x40 closes it. For example 0x9F, 0x1F, 0x47 gives channel 4 + 1 = 5
// and code 3 << 10 | 31 << 5 | 31 = 4095.
std::vector<Message> DecodeFenrow(const std::vector<uint8_t>& stream, bool smux, int& errors) {
    errors = 0;
    const std::vector<uint8_t> bytes = Undouble(stream, smux, errors);
    const size_t width = smux ? 2 : 1;
    std::vector<Message> out;
    int low = -1, mid = -1;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = bytes[i];
        if (b & 0x80) {
            low = b & 0x1F;
            // Drops the middle part of an unfinished message, so a closing byte cannot join it to
            // the new low bits.
            mid = -1;
            start = i * width;
        } else if ((b & 0xE0) == 0 && low >= 0) {
            mid = b;
        } else if ((b & 0x60) != 0 && mid >= 0) {
            const int channel = (b & 0x40 ? 4 : 0) + ((b >> 2) & 3);
            out.push_back({channel, (b & 3) << 10 | mid << 5 | low, start});
            low = mid = -1;
        } else {
            ++errors;
        }
    }
    return out;
}

// Codes that move slowly, some channels never.
int32_t CodeAt(int channel, size_t n) {
    // Channels 1, 4 and 7 stay constant, which gives "Adaptive Mode" something to skip. The others
    // rise by one every 5 + channel samples, so channel 0 can change inside a six-sample message
    // and a code taken at the wrong sample is noticed.
    if (channel % 3 == 1)
        return 1000 + 7 * channel;
    return static_cast<int32_t>((n / (5 + channel) + 300 * channel) % 4096);
}

// Renders `total` samples in slices of random length; codes[n][c] is each sample's input.
template <class Encoder, class Settings, int kChannels>
std::vector<uint8_t> Render(Encoder& encoder, const Settings& settings, size_t total, std::mt19937& random,
                            std::vector<size_t>& sliceStarts) {
    std::vector<uint8_t> stream;
    size_t n = 0;
    while (n < total) {
        // Lengths of 1 to 97 samples put slice borders in the middle of messages and of doubled
        // bytes, so the tests also cover an encoder that has to carry its state across BeginSlice.
        const size_t slice = 1 + random() % 97;
        encoder.BeginSlice(settings);
        sliceStarts.push_back(n);
        for (size_t i = 0; i < slice && n < total; ++i, ++n) {
            int32_t codes[kChannels];
            for (int c = 0; c < kChannels; ++c)
                codes[c] = CodeAt(c, n);
            stream.push_back(encoder.Next(codes));
        }
    }
    return stream;
}

TEST(DunnetStream, DecodesToEachChannelsCodeAtMessageStart) {
    std::mt19937 random(3);
    for (bool smux : {false, true}) {
        DunnetEncoder encoder;
        encoder.Reset();
        std::vector<size_t> slices;
        const auto stream = Render<DunnetEncoder, DunnetSettings, 4>(encoder, DunnetSettings{smux}, 20000, random, slices);
        int errors = 0;
        const auto messages = DecodeDunnet(stream, smux, errors);
        EXPECT_EQ(errors, 0);
        // A message takes 2 samples, or 4 when doubled, so about 10000 or 5000 are expected. The
        // lower bound keeps the loop below from passing on a nearly empty result.
        ASSERT_GT(messages.size(), 20000u / (smux ? 4 : 2) - 2);
        // Mismatches are counted and checked once after the loop, so a broken encoder gives one
        // number per property instead of thousands of failures.
        int wrongCode = 0, wrongOrder = 0, wrongStart = 0;
        for (size_t m = 0; m < messages.size(); ++m) {
            wrongCode += messages[m].code != CodeAt(messages[m].channel, messages[m].start);
            wrongOrder += messages[m].channel != static_cast<int>(m % 4);
            wrongStart += messages[m].start != m * (smux ? 4 : 2);
        }
        EXPECT_EQ(wrongCode, 0) << smux;
        EXPECT_EQ(wrongOrder, 0) << smux;
        EXPECT_EQ(wrongStart, 0) << smux;
    }
}

TEST(DunnetStream, SilentInputsCycleEverySampleAndSlice) {
    DunnetEncoder encoder;
    encoder.Reset();
    const int32_t codes[4] = {2048, 2048, 2048, 2048};
    // Code 2048 has low bits 0 and high bits 16, so byte 2 is 0x90 plus 0x20 per channel. Slices
    // of three samples never line up with the two-byte messages, so a phase restarted by
    // BeginSlice would break the cycle.
    const uint8_t cycle[8] = {0x00, 0x90, 0x00, 0xB0, 0x00, 0xD0, 0x00, 0xF0};
    for (int slice = 0; slice < 5; ++slice) {
        encoder.BeginSlice(DunnetSettings{false});
        for (int i = 0; i < 3; ++i) {
            const int n = slice * 3 + i;
            EXPECT_EQ(encoder.Next(codes), cycle[n % 8]) << n;
        }
    }
}

// An odd phase left by "SMUX Proof" restarts at the even phase below it.
TEST(DunnetStream, OddPhaseDropsToEvenWithoutSmux) {
    DunnetEncoder encoder;
    encoder.Reset();
    // A different code per channel lets the expected bytes below show which channel was sent.
    const int32_t codes[4] = {1, 2, 3, 4};
    encoder.BeginSlice(DunnetSettings{true});
    for (int i = 0; i < 5; ++i)
        encoder.Next(codes);
    // Each channel spans four phases here. Phase 4 sent the first copy of channel 1's byte 1, and
    // phase 5 would send the second. Dropping to 4 sends that byte 1 again, so the message started
    // without doubling is complete.
    ASSERT_EQ(encoder.Phase(), 5);
    encoder.BeginSlice(DunnetSettings{false});
    EXPECT_EQ(encoder.Phase(), 4);
    EXPECT_EQ(encoder.Next(codes), DunnetByte1(2));
    EXPECT_EQ(encoder.Next(codes), DunnetByte2(1, 2));
}

// For every mode, each message carries its channel's code at the message start (both SMUX
// copies alike); without "Adaptive Mode" channels follow each other in order; with it a channel
// is sent only when its code changed since it was last sent, or when none did.
TEST(FenrowStream, DecodesInEveryMode) {
    std::mt19937 random(5);
    for (bool smux : {false, true}) {
        for (bool adaptive : {false, true}) {
            FenrowEncoder encoder;
            encoder.Reset(FenrowEncoder::kCombinerFreshSlices);
            std::vector<size_t> slices;
            const auto stream =
                Render<FenrowEncoder, FenrowSettings, 8>(encoder, FenrowSettings{smux, adaptive}, 30000, random, slices);
            int errors = 0;
            const auto messages = DecodeFenrow(stream, smux, errors);
            EXPECT_EQ(errors, 0);
            const size_t width = smux ? 6 : 3;
            ASSERT_GT(messages.size(), 30000u / width - 2);
            // Rebuilds from the decoded stream what each channel last sent. 4096 lies outside the
            // 12-bit codes, so a channel set to it counts as changed whatever its input is.
            int32_t last[8];
            for (int32_t& v : last)
                v = 4096;
            size_t nextSlice = 0;
            int wrongCode = 0, wrongChoice = 0, wrongOrder = 0, wrongStart = 0;
            for (size_t m = 0; m < messages.size(); ++m) {
                const Message& msg = messages[m];
                // The first two slices forget what was sent.
                while (nextSlice < slices.size() && slices[nextSlice] <= msg.start) {
                    if (nextSlice < 2)
                        for (int32_t& v : last)
                            v = 4096;
                    ++nextSlice;
                }
                wrongCode += msg.code != CodeAt(msg.channel, msg.start);
                wrongStart += msg.start != m * width;
                if (!adaptive) {
                    wrongOrder += msg.channel != static_cast<int>(m % 8);
                } else if (msg.code == last[msg.channel]) {
                    bool anyChanged = false;
                    for (int c = 0; c < 8; ++c)
                        anyChanged |= CodeAt(c, msg.start) != last[c];
                    wrongChoice += anyChanged;
                }
                // Has to follow the checks above, which need the value from before this message.
                last[msg.channel] = msg.code;
            }
            EXPECT_EQ(wrongCode, 0) << smux << adaptive;
            EXPECT_EQ(wrongChoice, 0) << smux << adaptive;
            EXPECT_EQ(wrongOrder, 0) << smux << adaptive;
            EXPECT_EQ(wrongStart, 0) << smux << adaptive;
        }
    }
}

// Both samples of byte 1 under "SMUX Proof" belong to one message even when the input moves
// between them.
TEST(FenrowStream, SmuxCopiesCarryOneCode) {
    for (bool adaptive : {false, true}) {
        FenrowEncoder encoder;
        encoder.Reset(0);
        encoder.BeginSlice(FenrowSettings{true, adaptive});
        int32_t codes[8] = {};
        int mismatches = 0;
        for (int n = 0; n < 480; n += 2) {
            for (int c = 0; c < 8; ++c)
                codes[c] = (n * 37 + c) % 4096;
            const uint8_t first = encoder.Next(codes);
            // Adding one always alters the five low bits in byte 1, so an encoder that read the
            // input again for the second copy would be caught there. Bytes 2 and 3 differ only
            // when the step carries into their bits.
            for (int c = 0; c < 8; ++c)
                codes[c] = (n * 37 + c + 1) % 4096;
            mismatches += first != encoder.Next(codes);
        }
        EXPECT_EQ(mismatches, 0) << adaptive;
    }
}

TEST(FenrowStream, AdaptiveWithConstantInputs) {
    FenrowEncoder encoder;
    encoder.Reset(FenrowEncoder::kCombinerFreshSlices);
    int32_t codes[8];
    for (int c = 0; c < 8; ++c)
        codes[c] = 100 * c;
    // Two slices each send all eight channels once, then the channel before the slot repeats.
    std::vector<uint8_t> stream;
    for (int slice = 0; slice < 3; ++slice) {
        // 48 samples make 16 messages per slice. Messages 0 to 7 and 16 to 23 therefore run
        // through the channels, because the first two slices forget what was sent, and the third
        // slice holds only repeats.
        encoder.BeginSlice(FenrowSettings{false, true});
        for (int i = 0; i < 48; ++i)
            stream.push_back(encoder.Next(codes));
    }
    int errors = 0;
    const auto messages = DecodeFenrow(stream, false, errors);
    ASSERT_EQ(messages.size(), 48u);
    for (size_t m = 0; m < 8; ++m) {
        EXPECT_EQ(messages[m].channel, static_cast<int>(m));
        EXPECT_EQ(messages[16 + m].channel, static_cast<int>(m));
    }
    for (size_t m = 8; m < 16; ++m)
        EXPECT_EQ(messages[m].channel, 7);
    // Covers the rest of slice two and the whole of slice three, where nothing is forgotten any
    // more.
    for (size_t m = 24; m < 48; ++m)
        EXPECT_EQ(messages[m].channel, 7);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(encoder.LastSent(c), 100 * c);
    // Channel 3 alone changes: the next message start jumps to its slot.
    codes[3] = 7;
    encoder.BeginSlice(FenrowSettings{false, true});
    stream.clear();
    for (int i = 0; i < 6; ++i)
        stream.push_back(encoder.Next(codes));
    const auto after = DecodeFenrow(stream, false, errors);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].channel, 3);
    EXPECT_EQ(after[0].code, 7);
    EXPECT_EQ(after[1].channel, 3);  // nothing else changed: the channel before slot 4
    // Slots are eight phases apart, so after channel 3 the encoder waits at slot 4, phase 32. The
    // repeat of channel 3 leaves it there.
    EXPECT_EQ(encoder.Phase(), 4 * 8);
}

// A reusable encoder starts with nothing sent, so every channel goes out once, code 0 included.
TEST(FenrowStream, FirstMessagesWithoutFreshSlices) {
    FenrowEncoder encoder;
    encoder.Reset(0);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(encoder.LastSent(c), FenrowEncoder::kNeverSent);
    // Six channels hold code 0 on purpose: if the encoder started with 0 as the last sent code,
    // they would look unchanged and be passed over.
    const int32_t codes[8] = {0, 0, 0, 0, 0, 0, 2048, 2048};
    encoder.BeginSlice(FenrowSettings{false, true});
    std::vector<uint8_t> stream;
    for (int i = 0; i < 24; ++i)
        stream.push_back(encoder.Next(codes));
    int errors = 0;
    const auto messages = DecodeFenrow(stream, false, errors);
    ASSERT_EQ(messages.size(), 8u);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(messages[static_cast<size_t>(c)].channel, c);
}

// Pattern 1 ramps every channel over all codes; 2 in steps of 16; 3 with a fixed offset per
// channel.
TEST(CvTestPatterns, DunnetRamps) {
    {
        DunnetTestPattern pattern;
        for (int e = 0; e < 8; ++e)
            pattern.Next(1);
        EXPECT_EQ(pattern.Next(1), 0x01);  // e = 8: channel 0 byte 1 carries code 1
    }
    struct Case {
        int signal;
        size_t samples;
        int32_t step;
        int32_t channelOffset;
    };
    // Each sample count is one full ramp: 0x8000 samples are 16384 messages or 4096 rounds of four
    // channels, and 2048 samples are 256 rounds in steps of 16. Signal 0 is expected to give the
    // same ramp as signal 1.
    const Case cases[] = {{1, 0x8000, 1, 0}, {2, 2048, 16, 0}, {3, 2048, 16, 1024}, {0, 0x8000, 1, 0}};
    for (const Case& c : cases) {
        DunnetTestPattern pattern;
        std::vector<uint8_t> stream;
        for (size_t i = 0; i < c.samples; ++i)
            stream.push_back(pattern.Next(c.signal));
        int errors = 0;
        const auto messages = DecodeDunnet(stream, false, errors);
        EXPECT_EQ(errors, 0);
        ASSERT_EQ(messages.size(), c.samples / 2);
        int wrong = 0;
        for (size_t m = 0; m < messages.size(); ++m) {
            const int channel = static_cast<int>(m % 4);
            const int32_t ramp = static_cast<int32_t>(m / 4) * c.step;
            wrong += messages[m].channel != channel;
            // The mask wraps the ramp at 4096. With signal 3, message 259 is channel 3 in round
            // 64, so 64 * 16 + 3 * 1024 = 4096 becomes 0.
            wrong += messages[m].code != ((ramp + channel * c.channelOffset) & (c.step == 1 ? 0xFFF : 0xFF0));
        }
        EXPECT_EQ(wrong, 0) << c.signal;
        EXPECT_EQ(pattern.Counter(), 0) << c.signal;  // wrapped after one full ramp
    }
}

TEST(CvTestPatterns, FenrowRamps) {
    struct Case {
        int signal;
        size_t samples;
        int32_t step;
        int32_t channelOffset;
    };
    // Three bytes per message, eight messages per 32 counts; full ramps of 4096 or 256 steps.
    const Case cases[] = {{1, 0x20000 / 4 * 3, 1, 0}, {2, 0x2000 / 4 * 3, 16, 0}, {3, 0x2000 / 4 * 3, 16, 512}};
    for (const Case& c : cases) {
        FenrowTestPattern pattern;
        std::vector<uint8_t> stream;
        for (size_t i = 0; i < c.samples; ++i)
            stream.push_back(pattern.Next(c.signal));
        int errors = 0;
        const auto messages = DecodeFenrow(stream, false, errors);
        EXPECT_EQ(errors, 0);
        ASSERT_EQ(messages.size(), c.samples / 3);
        int wrong = 0;
        for (size_t m = 0; m < messages.size(); ++m) {
            const int channel = static_cast<int>(m % 8);
            const int32_t ramp = static_cast<int32_t>(m / 8) * c.step;
            wrong += messages[m].channel != channel;
            // With signal 3 the channels start 512 apart, so channel 7 starts at 3584 and wraps to
            // 0 in round 32, where the ramp has reached 512.
            wrong += messages[m].code != ((ramp + channel * c.channelOffset) & (c.step == 1 ? 0xFFF : 0xFF0));
        }
        EXPECT_EQ(wrong, 0) << c.signal;
        // Zero after exactly one ramp shows that the counter wraps together with the codes, so the
        // pattern repeats without a jump.
        EXPECT_EQ(pattern.Counter(), 0) << c.signal;
    }
}

} // namespace
