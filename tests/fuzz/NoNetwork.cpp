// Linked into every fuzz target with -Wl,--wrap=socket,--wrap=getaddrinfo: the suite's own calls
// of socket() and getaddrinfo() land here, so a fuzz run never sends a datagram, never binds a
// port and never waits for name service. Every reply and sendOSC then fails as unsendable, as on
// a host without a network; dotted addresses still resolve (inet_pton needs no service).
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>

extern "C" int __wrap_socket(int, int, int) {
    errno = EACCES;
    return -1;
}

extern "C" int __wrap_getaddrinfo(const char*, const char*, const addrinfo*, addrinfo** result) {
    if (result)
        *result = nullptr;
    return EAI_NONAME;
}
