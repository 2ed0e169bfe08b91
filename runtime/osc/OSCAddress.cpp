/*
 * Turns OSC address texts into IPv4 endpoints and finds the local address that faces a remote one.
 * ResolveOSCAddress copies the text, lets ParseOSCAddress split the copy into host and port, then
 * gives the host to ResolveHostAddress. The functions that answer bool write their output only on
 * success.
 */
#include "runtime/osc/OSCAddress.h"

#include <oscpack/ip/IpEndpointName.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace QN {

const char* ParseOSCAddress(char* text, int& port) {
    static const char kScheme[] = "osc.udp://";
    if (std::strncmp(text, kScheme, sizeof(kScheme) - 1) == 0)
        text += sizeof(kScheme) - 1;
    port = -1;
    if (char* colon = std::strchr(text, ':')) {
        *colon = '\0';
        const char* digits = colon + 1;
        // Reading stops once the value passes 65535, so a long row of digits cannot overflow it.
        long value = 0;
        bool ok = *digits != '\0';
        for (const char* c = digits; *c && ok; ++c) {
            if (*c < '0' || *c > '9')
                ok = false;
            else if ((value = value * 10 + (*c - '0')) > 65535)
                ok = false;
        }
        if (ok && value >= 1)
            port = static_cast<int>(value);
    }
    return text;
}

bool ResolveHostAddress(const char* host, uint32_t& address) {
    if (!host || !*host)
        return false;
    in_addr numeric{};
    // Dotted text is answered here, without waiting for name service.
    if (inet_pton(AF_INET, host, &numeric) == 1) {
        address = ntohl(numeric.s_addr);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = false;
    for (const addrinfo* a = found; a && !ok; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr && a->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in in{};
            std::memcpy(&in, a->ai_addr, sizeof(in));
            address = ntohl(in.sin_addr.s_addr);
            ok = true;
        }
    }
    freeaddrinfo(found);
    return ok;
}

bool ResolveOSCAddress(const char* text, IpEndpointName& endpoint) {
    if (!text)
        return false;
    char copy[kOSCAddressBytes];
    // ParseOSCAddress writes into its text, hence the copy; strncpy leaves a full buffer
    // unterminated, so the last byte is set by hand.
    std::strncpy(copy, text, sizeof(copy) - 1);
    copy[sizeof(copy) - 1] = '\0';
    int port = -1;
    const char* host = ParseOSCAddress(copy, port);
    uint32_t address = 0;
    // The port is tested first, so a text without a valid one costs no name lookup.
    if (port < 1 || !ResolveHostAddress(host, address))
        return false;
    endpoint = IpEndpointName(static_cast<unsigned long>(address), port);
    return true;
}

bool LocalAddressToward(const IpEndpointName& remote, uint32_t& address) {
    // A connected datagram socket sends nothing; it only asks the routing table.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(static_cast<uint32_t>(remote.address));
    to.sin_port = htons(static_cast<uint16_t>(remote.port));
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    // connect makes the system pick the local address, which getsockname then reads.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
    ::close(fd);
    if (ok)
        address = ntohl(local.sin_addr.s_addr);
    return ok;
}

} // namespace QN
