// Cost per MIDI message of the script host's dispatch (and MIDI learn after it), as the audio
// road pays it: with no script callback for the message, and with one small callback.
#include "runtime/queue/MessageQueueItem.h"
#include "tests/support/ScriptedPlugin.h"

#include <benchmark/benchmark.h>

namespace {

void Dispatch(benchmark::State& state, const char* script) {
    TLTest::ScriptFolder folder;
    folder.Write("bench.lua", script);
    TLTest::ScriptedPlugin* plugin = TLTest::ScriptedPlugin::Make();
    QN::MessageQueueItem item;
    item.type = QN::kMessageTypeMIDI;
    item.status = 0xB0;
    item.data1 = 7;
    uint8_t value = 0;
    for (auto _ : state) {
        item.data2 = value;
        value = static_cast<uint8_t>((value + 1) & 0x7F);
        plugin->Lua().HandleMessageQueueItem(&item);
    }
    state.SetItemsProcessed(state.iterations());
    plugin->release();
}

void BM_ControlChangeNoCallback(benchmark::State& state) { Dispatch(state, ""); }
void BM_ControlChangeOneCallback(benchmark::State& state) {
    Dispatch(state, "requestAllCC(function(channel, controller, value) setParameter(1, value / 12.7) end)");
}

BENCHMARK(BM_ControlChangeNoCallback);
BENCHMARK(BM_ControlChangeOneCallback);

} // namespace

BENCHMARK_MAIN();
