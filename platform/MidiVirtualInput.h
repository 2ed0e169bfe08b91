#pragma once
// A MIDI port of our own that other applications send to (a virtual destination), on the service
// MidiSystem.h names. Each message that arrives is handed to a receive procedure.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace QN {

class MidiVirtualInput {
public:
    // Called on the service's thread (ALSA: RtMidi's input thread; JACK: the server's process
    // thread) with one message's bytes; it must not block for long.
    using ReceiveProc = void (*)(const uint8_t* bytes, size_t length, void* context);

    MidiVirtualInput();
    // Closes the port: no receive call runs or starts once the destructor returns.
    ~MidiVirtualInput();
    MidiVirtualInput(const MidiVirtualInput&) = delete;
    MidiVirtualInput& operator=(const MidiVirtualInput&) = delete;

    // Makes a client named clientName with one port named portName that passes everything it
    // receives (SysEx, clock, active sensing) to proc. False, with no port, when the service
    // does not answer or refuses the name. Main thread; once per object.
    bool Open(const std::string& clientName, const std::string& portName, ReceiveProc proc, void* context);
    bool IsOpen() const { return mImpl != nullptr; }

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl; // main thread
};

} // namespace QN
