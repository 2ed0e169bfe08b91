#pragma once
// A loopback UDP client for the OSC server tests: it owns a socket on 127.0.0.1 with a port the
// system chose, sends datagrams to a server port and receives replies with a bounded wait.
#include "support/OscBytes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

namespace TLTest {

// Bound to addressText:port (port 0: the system chooses); -1 when that fails.
inline int BindUdp(const char* addressText, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    inet_pton(AF_INET, addressText, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline uint16_t PortOf(int fd) {
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

// A port that was free on 127.0.0.1 a moment ago.
inline uint16_t FreePort() {
    const int fd = BindUdp("127.0.0.1", 0);
    const uint16_t port = PortOf(fd);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// True when addressText:port can be bound now, i.e. nobody listens there.
inline bool PortIsFree(const char* addressText, uint16_t port) {
    const int fd = BindUdp(addressText, port);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

class OscClient {
public:
    OscClient() : m_fd(BindUdp("127.0.0.1", 0)), m_port(PortOf(m_fd)) {}
    ~OscClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OscClient(const OscClient&) = delete;
    OscClient& operator=(const OscClient&) = delete;

    uint16_t Port() const { return m_port; }
    // The reply address the server is given: "127.0.0.1:<our port>".
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

    bool Send(uint16_t serverPort, const Bytes& packet, const char* serverAddress = "127.0.0.1") const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(serverPort);
        inet_pton(AF_INET, serverAddress, &to.sin_addr);
        return ::sendto(m_fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) ==
               static_cast<ssize_t>(packet.size());
    }

    // The next datagram, or none after timeoutMs (ms).
    std::optional<Bytes> Receive(int timeoutMs = 5000) const {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1)
            return std::nullopt;
        Bytes data(65536);
        const ssize_t n = ::recv(m_fd, data.data(), data.size(), 0);
        if (n < 0)
            return std::nullopt;
        data.resize(static_cast<size_t>(n));
        return data;
    }

    // True when a datagram is waiting right now (nothing is read).
    bool Pending() const {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }

private:
    int m_fd;
    uint16_t m_port;
};

} // namespace TLTest
