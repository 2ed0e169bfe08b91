// libFuzzer entry: arbitrary bytes as one received OSC datagram, handed to a DC instance's packet
// processing (OSCHelper::ProcessPacket) as its receive task hands every datagram: messages,
// blobs, bundles at any depth, touch bundles, "/qndl/" addresses, commands and script paths.
// Nothing may read outside the bytes or crash; afterwards every parameter is a normalized value,
// every touch entry finite, and the newest recent text a valid index. Notes the packet queued are
// then played, as the audio thread would at its next block.
//
// No socket is opened (FuzzInstance.h, NoNetwork.cpp); the server's error lines go to /dev/null.
// With TL_FUZZ_SEED_DIR set, a few valid packets are first written there as seeds; with
// XDG_DATA_HOME set, a MIDI script for the DC type is written there first, so that registered
// paths, script calls and note callbacks are reached too.
#include "runtime/osc/SoundplaneData.h"
#include "tests/fuzz/FuzzInstance.h"

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kScript[] = R"(
function echo(...) return ... end
registerOSCPathForParameter("/p", {0, 1})
registerOSCPathForParameterNormalized("/pn", {"Output Symmetric R", 12})
registerOSCPathForFunction("/fn", function(...) last = {...} end)
requestAllNoteOn(function(channel, note, velocity) notes = (notes or 0) + 1 end)
)";

void WriteFile(const std::string& path, const char* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// Makes every missing folder of path (absolute or relative).
void MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

void WriteScript(const char* dataHome) {
    const std::string folder = std::string(dataHome) + "/Quendel/Tidelock DC/Scripts";
    MakeFolders(folder);
    WriteFile(folder + "/fuzz.lua", kScript, sizeof(kScript) - 1);
}

using Build = void (*)(osc::OutboundPacketStream&);

// Valid packets that reach each part of the dispatch; the reply address is a dotted one, so
// resolving it needs no name service.
const Build kSeeds[] = {
    [](osc::OutboundPacketStream& s) { s << osc::BeginMessage("/set") << osc::int32(1) << 0.5f << osc::EndMessage; },
    [](osc::OutboundPacketStream& s) {
        s << osc::BeginMessage("/get") << osc::int32(0) << "127.0.0.1:9" << "/v" << osc::EndMessage;
    },
    [](osc::OutboundPacketStream& s) {
        s << osc::BeginMessage("/getInfo") << osc::int32(2) << "osc.udp://127.0.0.1:9" << "/i" << osc::EndMessage;
    },
    [](osc::OutboundPacketStream& s) { s << osc::BeginMessage("/ping") << "localhost:9" << "/pong" << osc::EndMessage; },
    [](osc::OutboundPacketStream& s) {
        s << osc::BeginMessage("/registerUpdate") << osc::int32(1) << "127.0.0.1:9" << "/up" << osc::EndMessage;
    },
    [](osc::OutboundPacketStream& s) { s << osc::BeginMessage("/getAllRegistered") << osc::EndMessage; },
    [](osc::OutboundPacketStream& s) {
        s << osc::BeginMessage("/exec") << "echo" << osc::int32(1) << 2.0f << "x" << true << false << osc::OscNil
          << osc::int64(3) << 4.0 << osc::EndMessage;
    },
    [](osc::OutboundPacketStream& s) {
        s << osc::BeginMessage("/call") << "echo" << "127.0.0.1:9" << "/r" << 1.0f << "a" << osc::EndMessage;
    },
    [](osc::OutboundPacketStream& s) { s << osc::BeginMessage("/p") << 0.25f << 0.75f << osc::EndMessage; },
    [](osc::OutboundPacketStream& s) { s << osc::BeginMessage("/pn") << 0.5f << 0.5f << osc::EndMessage; },
    [](osc::OutboundPacketStream& s) {
        static const char blob[] = {1, 2, 3, 4, 5};
        s << osc::BeginMessage("/fn") << osc::Blob(blob, sizeof(blob)) << osc::int32(7) << osc::EndMessage;
    },
    [](osc::OutboundPacketStream& s) {
        s << osc::BeginMessage("/startNote") << osc::int32(60) << 1.0f << osc::EndMessage;
    },
    [](osc::OutboundPacketStream& s) {
        s << osc::BeginMessage("/qndl/TLDC/*/1/TLDC/1/OutputSymmetricR") << 0.2f << 0.7f << osc::EndMessage;
    },
    [](osc::OutboundPacketStream& s) { s << osc::BeginMessage("/qndl/+multi1/1/3/2") << 0.1f << osc::EndMessage; },
    [](osc::OutboundPacketStream& s) {
        s << osc::BeginBundleImmediate << osc::BeginMessage("/t3d/frm") << osc::int32(1) << osc::EndMessage
          << osc::BeginMessage("/t3d/tch2") << 0.5f << 0.25f << 0.8f << 60.0f << osc::EndMessage << osc::EndBundle;
    },
    [](osc::OutboundPacketStream& s) {
        s << osc::BeginBundle(1234) << osc::BeginMessage("/set") << osc::int32(6) << 0.5f << osc::EndMessage
          << osc::BeginBundleImmediate << osc::BeginMessage("/getNumParameters") << "127.0.0.1:9" << "/n"
          << osc::EndMessage << osc::EndBundle << osc::EndBundle;
    },
};

void WriteSeeds(const char* folder) {
    MakeFolders(folder);
    int index = 0;
    for (Build build : kSeeds) {
        char buffer[1024];
        osc::OutboundPacketStream stream(buffer, sizeof(buffer));
        build(stream);
        WriteFile(std::string(folder) + "/seed" + std::to_string(index++), stream.Data(), stream.Size());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The server prints one line for every refused or failing message: most inputs.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"))
        WriteScript(dataHome);
    if (const char* folder = std::getenv("TL_FUZZ_SEED_DIR"))
        WriteSeeds(folder);
    TLFuzz::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QndlTidelockDC::QndlTidelock* plugin = TLFuzz::Instance();
    QN::OSCHelper& osc = TLFuzz::OscHelperOf(plugin);
    // No datagram is larger.
    if (size > 65536)
        return 0;
    const IpEndpointName remote(0x7F000001UL, 9);
    osc.ProcessPacket(reinterpret_cast<const char*>(data), static_cast<int>(size), remote);
    osc.HandlePendingNotes();

    for (uint32_t i = 0; i < plugin->ParameterCount(); ++i) {
        const double v = plugin->getParamNormalized(i);
        if (!(v >= 0.0 && v <= 1.0))
            std::abort();
    }
    for (const QN::SoundplaneTouch& touch : QN::gSoundplaneData)
        if (!std::isfinite(touch.x.load()) || !std::isfinite(touch.y.load()) || !std::isfinite(touch.z.load()) ||
            !std::isfinite(touch.note.load()))
            std::abort();
    const int newest = osc.RecentOSCTextNewest();
    if (newest < 0 || newest >= QN::OSCHelper::kRecentTexts)
        std::abort();
    return 0;
}
