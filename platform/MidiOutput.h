#pragma once
// A MIDI output client with one port connected to a destination chosen by its listed name
// (MidiDestinationNames), on the service MidiSystem.h names. Used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace QN {

class MidiOutput {
public:
    MidiOutput();
    ~MidiOutput();
    MidiOutput(const MidiOutput&) = delete;
    MidiOutput& operator=(const MidiOutput&) = delete;

    // Makes the client; false when the service does not answer.
    bool Create(const std::string& clientName);
    bool IsCreated() const { return mImpl != nullptr; }
    // Opens the port portName connected to the destination listed as destination, closing an
    // earlier connection first; false when there is no client or no such destination.
    bool Connect(const std::string& portName, const std::string& destination);
    // Closes the port, after waiting for what was sent on it to go out.
    void Disconnect();
    bool IsConnected() const;
    // Sends one message as it stands; false when not connected or the service refused it. The
    // ALSA sequencer takes it at once; JACK takes it at its next cycle, so a port is kept open
    // until what was sent on it can have gone (see Disconnect and Close).
    bool Send(const uint8_t* bytes, size_t length);
    // Drops the client and its port.
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl; // the using thread only
};

} // namespace QN
