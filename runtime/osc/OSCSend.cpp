/*
 * Sends small OSC packets over UDP. ReplyPacket opens a bundle and a message in its constructor,
 * the caller streams the arguments in, and Send closes both and hands the bytes to a
 * TransmitSocket, which sends them as one datagram. A packet is good for one Send, since that call
 * ends its message.
 */
#include "runtime/osc/OSCSend.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace QN {

TransmitSocket::TransmitSocket() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    if (m_fd < 0)
        throw std::runtime_error(std::string("unable to create udp socket: ") + std::strerror(errno));
}

TransmitSocket::~TransmitSocket() { ::close(m_fd); }

void TransmitSocket::SendTo(const IpEndpointName& endpoint, const char* data, size_t size) {
    if (endpoint.port < 1 || endpoint.port > 65535)
        throw std::runtime_error("invalid port");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The endpoint holds address and port in host byte order; the socket call wants network order.
    to.sin_addr.s_addr = htonl(static_cast<uint32_t>(endpoint.address));
    to.sin_port = htons(static_cast<uint16_t>(endpoint.port));
    // MSG_DONTWAIT turns a full send buffer into an error instead of a wait.
    const ssize_t sent =
        ::sendto(m_fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    if (sent < 0 || static_cast<size_t>(sent) != size)
        throw std::runtime_error(std::string("unable to send udp packet: ") + std::strerror(errno));
}

ReplyPacket::ReplyPacket(const char* path) : m_stream(m_buffer, sizeof(m_buffer)) {
    m_stream << osc::BeginBundleImmediate << osc::BeginMessage(path);
}

void ReplyPacket::Send(TransmitSocket& socket, const IpEndpointName& endpoint) {
    m_stream << osc::EndMessage << osc::EndBundle;
    socket.SendTo(endpoint, m_stream.Data(), m_stream.Size());
}

float LimitToFloat(double value) {
    // 1e39 becomes FLT_MAX, while a true infinity stays infinite. NaN fails both comparisons and
    // passes through the cast.
    if (value > FLT_MAX)
        return value == HUGE_VAL ? HUGE_VALF : FLT_MAX;
    if (value < -FLT_MAX)
        return value == -HUGE_VAL ? -HUGE_VALF : -FLT_MAX;
    return static_cast<float>(value);
}

} // namespace QN
