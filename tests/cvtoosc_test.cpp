// CV To OSC: when a channel sends (threshold, hold-off, the slice's last value), its properties
// and saved state, and the packets it sends to a loopback listener.
#include "plugins/CVToOSC/QndlTidelockCVToOSC.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"
#include "support/BlockRunner.h"
#include "support/OscBytes.h"
#include "support/OscClient.h"
#include "support/PluginState.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace QndlTidelockCVToOSC;

namespace {

// The slices at which a channel sends, and the values sent, for an input made by signal(sample).
struct Sent {
    std::vector<int> slices;
    std::vector<float> values;
};

template <class Signal>
Sent RunSlices(const ChannelSettings& settings, int slices, uint32_t n, Signal signal) {
    KernelState state;
    Sent sent;
    std::vector<float> in(n), out(n);
    for (int k = 0; k < slices; ++k) {
        for (uint32_t i = 0; i < n; ++i)
            in[i] = signal(k * static_cast<int>(n) + static_cast<int>(i));
        float value = 0.0f;
        if (RunSlice(settings, state, in.data(), out.data(), n, value)) {
            sent.slices.push_back(k);
            sent.values.push_back(value);
        }
        EXPECT_EQ(out, in) << "the input passes unchanged";
    }
    return sent;
}

TEST(CVToOSCKernel, SendsTheSlicesLastValueOnceItLeftTheBandAndTheHoldOffRanOut) {
    // Threshold 0.1 (0.001 of full scale), Max Rate 1000 Hz at 48 kHz: 48 samples of hold-off.
    const ChannelSettings fast{true, 0.1f * 0.01f, 48000 / 1000};
    const auto ramp = [](int sample) { return sample * 1e-5f; };
    const Sent every = RunSlices(fast, 4, 512, ramp);
    EXPECT_EQ(every.slices, (std::vector<int>{0, 1, 2, 3}));
    for (size_t k = 0; k < every.values.size(); ++k)
        EXPECT_EQ(every.values[k], ramp(static_cast<int>(k) * 512 + 511));

    // Within +-threshold of the last value sent (0 at the start): never.
    EXPECT_TRUE(RunSlices(fast, 200, 512, [](int sample) { return sample % 2 ? 0.0009f : -0.0009f; }).slices.empty());
    // Disabled: never.
    EXPECT_TRUE(RunSlices(ChannelSettings{false, 0.001f, 48}, 4, 512, ramp).slices.empty());

    // Max Rate 10 Hz: 4800 samples of hold-off, so the next send is with the first slice ending
    // at least 4800 samples after the one that sent: 10 slices of 512 later.
    const Sent slow = RunSlices(ChannelSettings{true, 0.001f, 4800}, 25, 512, ramp);
    EXPECT_EQ(slow.slices, (std::vector<int>{0, 10, 20}));
}

TEST(CVToOSCKernel, BadSamplesReadAsZero) {
    const ChannelSettings settings{true, 0.001f, 0};
    KernelState state;
    const float in[4] = {0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.5f};
    float out[4];
    float value = 0.0f;
    ASSERT_TRUE(RunSlice(settings, state, in, out, 4, value));
    EXPECT_EQ(value, -0.5f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    const float nan[2] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
    ASSERT_TRUE(RunSlice(settings, state, nan, out, 2, value));
    EXPECT_EQ(value, 0.0f) << "the last value sent stays a number";
}

class CVToOSCTest : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = new QndlTidelock();
        runner = std::make_unique<TLTest::BlockRunner>(plugin);
    }
    void SetText(uint32_t id, const std::string& text) {
        ASSERT_EQ(AudioUnitSetProperty(plugin, id, 0, 0, text.c_str(), static_cast<uint32_t>(text.size() + 1)),
                  kAudioNoError);
    }
    std::string Text(uint32_t id) {
        char buffer[512] = {};
        uint32_t size = sizeof(buffer);
        EXPECT_EQ(AudioUnitGetProperty(plugin, id, 0, 0, buffer, &size), kAudioNoError);
        return std::string(buffer, size > 0 ? size - 1 : 0);
    }
    QndlTidelock* plugin = nullptr; // owned by the runner
    std::unique_ptr<TLTest::BlockRunner> runner;
};

TEST_F(CVToOSCTest, SendsEachChannelToItsPathAndNothingByDefault) {
    TLTest::OscClient listener;
    SetText(kOSCEndpointProperty, "osc.udp://127.0.0.1:" + std::to_string(listener.Port()));
    SetText(kOSCPathRightProperty, "/cv/right");

    runner->Run(512, {2}, {2}, 0.5f);
    EXPECT_EQ(runner->outBuffers[0], runner->inBuffers[0]);
    EXPECT_FALSE(listener.Receive(200)) << "both channels start disabled";

    plugin->SetParameter(kEnableR, 1.0f);
    runner->Run(512, {2}, {2}, 0.5f);
    EXPECT_EQ(listener.Receive(), TLTest::Bundle({TLTest::Msg("/cv/right").F(0.5f).Bytes()}));
    runner->Run(512, {2}, {2}, 0.5f);
    EXPECT_FALSE(listener.Receive(200)) << "a steady input sends once";

    plugin->SetParameter(kEnableL, 1.0f);
    runner->Run(512, {2}, {2}, -0.25f);
    std::vector<TLTest::Bytes> packets;
    for (int i = 0; i < 2; ++i)
        if (const auto packet = listener.Receive())
            packets.push_back(*packet);
    EXPECT_EQ(packets, (std::vector<TLTest::Bytes>{TLTest::Bundle({TLTest::Msg("/1/foo").F(-0.25f).Bytes()}),
                                                   TLTest::Bundle({TLTest::Msg("/cv/right").F(-0.25f).Bytes()})}));
}

TEST_F(CVToOSCTest, PropertiesAreTextsOfTheirLength) {
    EXPECT_EQ(Text(kOSCEndpointProperty), "127.0.0.1:7000");
    EXPECT_EQ(Text(kOSCPathLeftProperty), "/1/foo");
    // A buffer smaller than the text and its NUL is refused, with the size it needs.
    char small[6];
    uint32_t size = sizeof(small);
    EXPECT_EQ(AudioUnitGetProperty(plugin, kOSCPathLeftProperty, 0, 0, small, &size), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(size, 7u);
    // A text written without its NUL is read up to the size given.
    const char unterminated[] = {'/', 'a', 'b', 'c'};
    ASSERT_EQ(AudioUnitSetProperty(plugin, kOSCPathLeftProperty, 0, 0, unterminated, 3), kAudioNoError);
    EXPECT_EQ(Text(kOSCPathLeftProperty), "/ab");
    // A destination without a port leaves the sender with port -1.
    SetText(kOSCEndpointProperty, "10.1.1.1:9100");
    EXPECT_EQ(plugin->Sender().Port(), 9100);
    SetText(kOSCEndpointProperty, "studio.local");
    EXPECT_EQ(Text(kOSCEndpointProperty), "studio.local");
    EXPECT_EQ(plugin->Sender().Port(), -1);
    EXPECT_EQ(plugin->Sender().Host(), "studio.local");
}

TEST_F(CVToOSCTest, StateCarriesDestinationAndPaths) {
    const std::vector<char> fresh = TLTest::SaveBlob(plugin);
    // Header 12; 'parm' 8 + 7 x 8; 'ipep' 8 + 16; 'osp0' and 'osp1' 8 + 8 each.
    EXPECT_EQ(fresh.size(), 132u);

    SetText(kOSCEndpointProperty, "192.168.0.9:8000");
    SetText(kOSCPathLeftProperty, "/mod/a");
    SetText(kOSCPathRightProperty, "/mod/b");
    const std::vector<char> saved = TLTest::SaveBlob(plugin);
    ChunkyChunkReader reader;
    ASSERT_TRUE(reader.Read(saved.data(), static_cast<uint32_t>(saved.size())));
    EXPECT_EQ(reader.Find(ChunkId("ipep"))->AsString(), "192.168.0.9:8000");
    EXPECT_EQ(reader.Find(ChunkId("osp0"))->AsString(), "/mod/a");
    EXPECT_EQ(reader.Find(ChunkId("osp1"))->AsString(), "/mod/b");

    auto other = std::make_unique<QndlTidelock>();
    ASSERT_EQ(TLTest::LoadBlob(other.get(), saved), Steinberg::kResultOk);
    EXPECT_EQ(other->Sender().Host(), "192.168.0.9");
    EXPECT_EQ(other->Sender().Port(), 8000);
    EXPECT_EQ(other->Sender().Path(0), "/mod/a");
    EXPECT_EQ(other->Sender().Path(1), "/mod/b");

    // A state without 'osp1' leaves the right path as it was.
    ChunkyChunkWriter writer;
    writer.Append(ChunkId("parm"), std::vector<double>(kParameterCount, 0.0).data(), kParameterCount);
    writer.Append(ChunkId("osp0"), std::string("/only/left"));
    uint32_t blobSize = 0;
    const std::unique_ptr<char[]> blob(writer.Finalise(blobSize));
    auto third = std::make_unique<QndlTidelock>();
    ASSERT_EQ(TLTest::LoadBlob(third.get(), std::vector<char>(blob.get(), blob.get() + blobSize)), Steinberg::kResultOk);
    EXPECT_EQ(third->Sender().Path(0), "/only/left");
    EXPECT_EQ(third->Sender().Path(1), "/2/foo");
    EXPECT_EQ(third->Sender().Port(), 7000);
    other.release()->release();
    third.release()->release();
}

} // namespace
