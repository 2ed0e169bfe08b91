// The OSC sender on its own: address texts, the queue's 63 places, the packets a loopback
// listener receives, and what happens to values with no destination to go to.
#include "runtime/osc/OSCAddress.h"
#include "runtime/osc/OSCSender.h"
#include "support/OscBytes.h"
#include "support/OscClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TLTest::Bundle;
using TLTest::Msg;

std::string Destination(const TLTest::OscClient& listener) { return "127.0.0.1:" + std::to_string(listener.Port()); }

TEST(OSCSender, ParseAddressSplitsHostAndPort) {
    struct Case {
        const char* text;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"osc.udp://192.168.1.20:9000", "192.168.1.20", 9000},
        {"127.0.0.1:7001", "127.0.0.1", 7001},
        {"studio-mac.local", "studio-mac.local", -1},
        {"http://example.org:80", "http", -1}, // another scheme is not skipped: cut at its ':'
        {"osc.tcp://host:9000", "osc.tcp", -1},
        {"host:", "host", -1},
        {"host:90x", "host", -1},
        {"host:70000", "host", -1},
        {"", "", -1},
    };
    for (const Case& c : cases) {
        // The parser gets a fresh writable array for each text, and its result is compared while
        // that array still exists.
        char text[QN::kOSCAddressBytes];
        std::snprintf(text, sizeof(text), "%s", c.text);
        // Starts from a value no case expects, so -1 proves that the parser wrote the port itself.
        int port = 12345;
        EXPECT_STREQ(QN::ParseOSCAddress(text, port), c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(OSCSender, AnAddressWithoutAPortLeavesNoPort) {
    QN::OSCSender sender;
    EXPECT_EQ(sender.Host(), "127.0.0.1");
    EXPECT_EQ(sender.Port(), 7000);
    sender.SetIPEndpoint("osc.udp://10.0.0.2:9001");
    EXPECT_EQ(sender.Host(), "10.0.0.2");
    EXPECT_EQ(sender.Port(), 9001);
    sender.SetIPEndpoint("studio-mac.local");
    EXPECT_EQ(sender.Host(), "studio-mac.local");
    EXPECT_EQ(sender.Port(), -1);
    // Puts a valid port back first; otherwise the -1 after 99999 could be left over from the
    // address without a port.
    sender.SetIPEndpoint("10.0.0.3:9002");
    EXPECT_EQ(sender.Port(), 9002);
    sender.SetIPEndpoint("10.0.0.3:99999");
    EXPECT_EQ(sender.Port(), -1);
}

TEST(OSCSender, NoValueGoesOutWithoutAPort) {
    TLTest::OscClient listener;
    QN::OSCSender sender;
    sender.SetIPEndpoint(Destination(listener).c_str());
    // The listener's port was set a moment ago. If it survived this address, the value below would
    // arrive and the test would notice.
    sender.SetIPEndpoint("127.0.0.1");
    // Queued before the thread runs, so its first wake-up finds no port.
    sender.Send(0, 1.0f);
    sender.CreateTask();
    EXPECT_FALSE(listener.Receive(300));
    // The silent wait above has given the thread time to drop 1.0 before a port exists again.
    // Without it, that value could still leave for the new destination.
    sender.SetIPEndpoint(Destination(listener).c_str());
    sender.Send(0, 2.0f);
    EXPECT_EQ(listener.Receive(), Bundle({Msg("/1/foo").F(2.0f).Bytes()})) << "the first value was dropped";
}

TEST(OSCSender, APathIsKeptToItsFirst255Bytes) {
    QN::OSCSender sender;
    EXPECT_EQ(sender.Path(0), "/1/foo");
    EXPECT_EQ(sender.Path(1), "/2/foo");
    // The path has 300 bytes, of which the slash and 254 letters remain. Path 0 is read again to
    // show that the long text did not reach its neighbour.
    const std::string longPath = "/" + std::string(299, 'p');
    sender.SetPath(1, longPath.c_str());
    EXPECT_EQ(sender.Path(1), longPath.substr(0, 255));
    EXPECT_EQ(sender.Path(0), "/1/foo");
}

TEST(OSCSender, EachValueIsABundleWithOneFloatMessage) {
    TLTest::OscClient listener;
    QN::OSCSender sender;
    sender.SetIPEndpoint(Destination(listener).c_str());
    sender.SetPath(1, "/right/level");
    sender.CreateTask();
    sender.Send(0, 0.5f);
    const auto first = listener.Receive();
    ASSERT_TRUE(first);
    const TLTest::Bytes expected = Bundle({Msg("/1/foo").F(0.5f).Bytes()});
    // The sum is 8 for "#bundle", 8 for the time tag, 4 for the size, 8 for the padded path, 4 for
    // the tags and 4 for the float.
    ASSERT_EQ(expected.size(), 36u); // "#bundle", time tag 1, size, "/1/foo", ",f", the float
    EXPECT_EQ(*first, expected);

    // Two values are queued before either is read, so the order of arrival is tested too. The
    // second brings its own path instead of using one of the two stored ones.
    sender.Send(1, -0.25f);
    sender.Send("/qndl/3/5", 2.0f);
    EXPECT_EQ(listener.Receive(), Bundle({Msg("/right/level").F(-0.25f).Bytes()}));
    EXPECT_EQ(listener.Receive(), Bundle({Msg("/qndl/3/5").F(2.0f).Bytes()}));

    // A host name is looked up by the sender's thread.
    sender.SetIPEndpoint(("localhost:" + std::to_string(listener.Port())).c_str());
    sender.Send(0, 1.0f);
    EXPECT_EQ(listener.Receive(), Bundle({Msg("/1/foo").F(1.0f).Bytes()}));
}

TEST(OSCSender, SixtyThreeValuesWaitAndTheSixtyFourthIsDropped) {
    TLTest::OscClient listener;
    QN::OSCSender sender;
    sender.SetIPEndpoint(Destination(listener).c_str());
    // No thread yet: the values wait in the queue.
    for (int i = 0; i < 63; ++i)
        sender.Send(i % 2, static_cast<float>(i));
    // Only the 64th call is captured, and the text is there on return because the overflow is
    // reported by the calling thread.
    testing::internal::CaptureStderr();
    sender.Send(0, 63.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "OSCSender::SetParamQueue::Write() overflow\n");

    sender.CreateTask();
    // The values leave in the order they were queued, alternating between both paths. Small whole
    // numbers are exact as floats, so the bytes can be compared directly.
    for (int i = 0; i < 63; ++i) {
        const auto packet = listener.Receive();
        ASSERT_TRUE(packet) << i;
        EXPECT_EQ(*packet, Bundle({Msg(i % 2 ? "/2/foo" : "/1/foo").F(static_cast<float>(i)).Bytes()})) << i;
    }
    EXPECT_FALSE(listener.Receive(200)) << "the 64th value was dropped";
}

TEST(OSCSender, AHostThatDoesNotResolveDropsTheValues) {
    TLTest::OscClient listener;
    QN::OSCSender sender;
    sender.CreateTask();
    // No host at all: nothing may go to address 0 (which would reach this machine).
    sender.SetIPEndpoint((":" + std::to_string(listener.Port())).c_str());
    sender.Send(0, 1.0f);
    EXPECT_FALSE(listener.Receive(300));
    // A resolvable destination shows that the thread survived the failed lookup and that the
    // dropped value is not sent later.
    sender.SetIPEndpoint(Destination(listener).c_str());
    sender.Send(0, 2.0f);
    EXPECT_EQ(listener.Receive(), Bundle({Msg("/1/foo").F(2.0f).Bytes()}));
}

TEST(OSCSender, TaskLifecycleTexts) {
    QN::OSCSender sender;
    testing::internal::CaptureStdout();
    sender.DestroyTask();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Created outside a capture, so that the next one holds the warning of the second call alone.
    sender.CreateTask();
    testing::internal::CaptureStdout();
    sender.CreateTask();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: Attempt to recreate OSC task\n");
    testing::internal::CaptureStdout();
    sender.DestroyTask();
    sender.DestroyTask();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
