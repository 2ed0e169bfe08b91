#pragma once
// The scripted test plug-in with its OSC server reachable from a loopback client: Exchange sends
// one packet and answers the datagrams it caused, using a "/ping" to "/sync" as the marker that
// the server has finished with the packet (messages are handled in arrival order).
#include "runtime/osc/OSCHelper.h"
#include "support/OscClient.h"
#include "support/ScriptedPlugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace TLTest {

class OscPlugin : public ScriptedPlugin {
public:
    static OscPlugin* Make() {
        Steinberg::FUnknown* unknown = QndlTidelockBase::Create<OscPlugin>();
        return static_cast<OscPlugin*>(static_cast<Steinberg::Vst::IAudioProcessor*>(unknown));
    }
    void HandleNoteOn(int channel, uint8_t note, uint8_t velocity) override { ons.push_back({channel, note, velocity}); }
    QN::OSCHelper& Osc() { return m_oscHelper; }

    struct NoteOn {
        int channel;
        int note;
        int velocity;
        bool operator==(const NoteOn& o) const { return channel == o.channel && note == o.note && velocity == o.velocity; }
    };
    std::vector<NoteOn> ons;  // audio thread (the test's own thread in BlockRunner)
};

// An OscPlugin released (not deleted) when the test lets go of it.
struct OscPluginReleaser {
    void operator()(OscPlugin* p) const { p->release(); }
};
using OwnedOscPlugin = std::unique_ptr<OscPlugin, OscPluginReleaser>;

// Polls until condition() holds; a bounded wait that must succeed (5 s).
template <class Condition>
bool WaitUntil(Condition condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Moves the server to a free loopback port and waits until it listens there; the port or 0.
inline uint16_t Listen(QN::OSCHelper& osc) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const uint16_t port = FreePort();
        osc.SetPort(port);
        if (WaitUntil([&] { return osc.ListeningPort() == port; }))
            return port;
    }
    return 0;
}

// The path of a reply (one message in a bundle), or "" when the bytes are not one.
inline std::string ReplyPath(const Bytes& packet) {
    if (packet.size() < 24 || std::memcmp(packet.data(), "#bundle", 8) != 0)
        return "";
    const char* path = reinterpret_cast<const char*>(packet.data() + 20);
    return std::string(path, strnlen(path, packet.size() - 20));
}

// Sends packet, then the sync ping; answers every datagram that arrived before the ping's reply.
inline std::vector<Bytes> Exchange(const OscClient& client, uint16_t serverPort, const Bytes& packet,
                                   const char* serverAddress = "127.0.0.1") {
    std::vector<Bytes> replies;
    client.Send(serverPort, packet, serverAddress);
    client.Send(serverPort, Msg("/ping").S(client.Address()).S("/sync").Bytes(), serverAddress);
    while (std::optional<Bytes> reply = client.Receive()) {
        if (ReplyPath(*reply) == "/sync")
            return replies;
        replies.push_back(std::move(*reply));
    }
    ADD_FAILURE() << "the server did not answer the sync ping";
    return replies;
}

} // namespace TLTest
