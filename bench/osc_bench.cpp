// "/set" + "/get" pairs from one loopback client to one instance's OSC server: the round trip of
// one pair (latency), and pairs kept in flight 32 at a time (throughput, messages per second).
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/osc/OSCHelper.h"
#include "tests/support/OscClient.h"
#include "tests/support/ScriptedPlugin.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

struct Server {
    Server() {
        // No user preferences: the server binds to loopback.
        setenv("XDG_CONFIG_HOME", folder.Home().c_str(), 1);
        plugin = TLTest::ScriptedPlugin::Make();
        uint32_t size = sizeof(osc);
        AudioUnitGetProperty(plugin, kOSCHelperProperty, 0, 0, &osc, &size);
        for (int attempt = 0; osc && attempt < 5 && port == 0; ++attempt) {
            const uint16_t candidate = TLTest::FreePort();
            osc->SetPort(candidate);
            for (int i = 0; i < 1000 && osc->ListeningPort() != candidate; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (osc->ListeningPort() == candidate)
                port = candidate;
        }
    }
    ~Server() { plugin->release(); }

    TLTest::ScriptFolder folder;  // no scripts
    TLTest::ScriptedPlugin* plugin = nullptr;
    QN::OSCHelper* osc = nullptr;
    uint16_t port = 0;
};

void Pairs(benchmark::State& state, int inFlight) {
    Server server;
    TLTest::OscClient client;
    if (server.port == 0) {
        state.SkipWithError("the server did not listen");
        return;
    }
    const TLTest::Bytes set = TLTest::Msg("/set").I(1).F(2.5f).Bytes();
    const TLTest::Bytes get = TLTest::Msg("/get").I(1).S(client.Address()).S("/v").Bytes();
    for (auto _ : state) {
        for (int k = 0; k < inFlight; ++k) {
            client.Send(server.port, set);
            client.Send(server.port, get);
        }
        for (int k = 0; k < inFlight; ++k) {
            if (!client.Receive(1000)) {
                state.SkipWithError("a reply was lost");
                return;
            }
        }
    }
    // Two messages per pair.
    state.SetItemsProcessed(state.iterations() * inFlight * 2);
}

void BM_SetGetRoundTrip(benchmark::State& state) { Pairs(state, 1); }
void BM_SetGetThroughput32(benchmark::State& state) { Pairs(state, 32); }

} // namespace

BENCHMARK(BM_SetGetRoundTrip)->UseRealTime();
BENCHMARK(BM_SetGetThroughput32)->UseRealTime();
BENCHMARK_MAIN();
