#include "platform/MidiRtApi.h"

#include "platform/BindSymbol.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace QN {

namespace {

// The C interface of the RtMidi whose header we compile against (Debian's librtmidi-dev 5.x).
constexpr const char* kLibraryName = "librtmidi.so.6";


struct Loaded {
    RtMidiLibrary library{};
    bool ok = false;

    Loaded() {
        // Never closed: see the header.
        void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) {
            std::fprintf(stderr, "Tidelock: cannot load %s: %s\n", kLibraryName, dlerror());
            return;
        }
        bool all = true;
#define TL_BIND(member, symbol) all = BindSymbol(handle, library.member, symbol) && all
        TL_BIND(inCreate, "rtmidi_in_create");
        TL_BIND(inFree, "rtmidi_in_free");
        TL_BIND(inSetCallback, "rtmidi_in_set_callback");
        TL_BIND(inIgnoreTypes, "rtmidi_in_ignore_types");
        TL_BIND(outCreate, "rtmidi_out_create");
        TL_BIND(outFree, "rtmidi_out_free");
        TL_BIND(outSendMessage, "rtmidi_out_send_message");
        TL_BIND(openPort, "rtmidi_open_port");
        TL_BIND(openVirtualPort, "rtmidi_open_virtual_port");
        TL_BIND(closePort, "rtmidi_close_port");
        TL_BIND(getPortCount, "rtmidi_get_port_count");
        TL_BIND(getPortName, "rtmidi_get_port_name");
#undef TL_BIND
        if (!all)
            std::fprintf(stderr, "Tidelock: %s lacks functions of its C interface\n", kLibraryName);
        ok = all;
    }
};

} // namespace

const RtMidiLibrary* LoadRtMidi() {
    static const Loaded loaded;
    return loaded.ok ? &loaded.library : nullptr;
}

const RtMidiLibrary* RtMidiForPorts() {
    const RtMidiLibrary* rt = LoadRtMidi();
    if (!rt || ChosenApiIsAlsa())
        return rt;
    // A JACK server listens on its request socket, /dev/shm/jack_<server>_<uid>_0. Looking for it
    // opens no client (opening and closing a probe client can deadlock in libjack while other
    // clients come and go); a socket a crashed server left behind still fails in RtMidi.
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    const std::string name = server && *server ? server : "default";
    const std::string socket = "/dev/shm/jack_" + name + "_" + std::to_string(getuid()) + "_0";
    struct stat status {};
    if (stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return nullptr;
    return rt;
}

enum RtMidiApi ChosenRtMidiApi() {
    // Decided once: every port of the process lives on the same service.
    static const enum RtMidiApi api = access("/dev/snd/seq", F_OK) == 0 ? RTMIDI_API_LINUX_ALSA : RTMIDI_API_UNIX_JACK;
    return api;
}

bool ChosenApiIsAlsa() { return ChosenRtMidiApi() == RTMIDI_API_LINUX_ALSA; }

std::string RtMidiPortName(const RtMidiLibrary& rt, RtMidiPtr device, unsigned int port) {
    // First the length (NUL included), then the name.
    int length = 0;
    if (rt.getPortName(device, port, nullptr, &length) < 0 || length <= 1)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    int size = static_cast<int>(buffer.size());
    if (rt.getPortName(device, port, buffer.data(), &size) < 0)
        return std::string();
    return std::string(buffer.data());
}

} // namespace QN
