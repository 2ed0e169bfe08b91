#pragma once
// Building and sending the OSC packets of the server and of sendOSC: every packet is one bundle
// with the immediate time tag holding one message, built in a buffer of OSCHelper::kPacketBytes.
#include <oscpack/ip/IpEndpointName.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <cstddef>

namespace QN {

// A UDP socket for sending only, closed again at the end of its scope. Throws
// std::runtime_error when no socket can be made or a datagram cannot be sent.
class TransmitSocket {
public:
    TransmitSocket();
    ~TransmitSocket();
    TransmitSocket(const TransmitSocket&) = delete;
    TransmitSocket& operator=(const TransmitSocket&) = delete;

    void SendTo(const IpEndpointName& endpoint, const char* data, size_t size);

private:
    int m_fd;
};

// One bundle holding one message to path; add the arguments with <<, then Send.
// Writing past the buffer throws osc::OutOfBufferMemoryException.
class ReplyPacket {
public:
    explicit ReplyPacket(const char* path);
    osc::OutboundPacketStream& Stream() { return m_stream; }
    // Closes the message and bundle and sends them through socket.
    void Send(TransmitSocket& socket, const IpEndpointName& endpoint);

private:
    char m_buffer[1024];
    osc::OutboundPacketStream m_stream;
};

// A finite double as the nearest float within the float range (NaN stays NaN).
float LimitToFloat(double value);

} // namespace QN
