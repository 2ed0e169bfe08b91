#pragma once
// Address texts of the OSC protocol ("[osc.udp://]host[:port]") and their resolution to IPv4
// endpoints. Names are resolved with getaddrinfo; a text that does not resolve, or names no valid
// port, gives no endpoint, so nothing is ever sent to oscpack's address 0.
#include <cstdint>

class IpEndpointName;

namespace QN {

// Bytes of the copy an address text is parsed in; longer texts are cut to one less.
constexpr int kOSCAddressBytes = 1024;

// Splits text in place: skips "osc.udp://", cuts at the first ":" and reads the decimal port after
// it (1..65535, the whole rest; -1 when missing or invalid). Answers the host part.
const char* ParseOSCAddress(char* text, int& port);

// The IPv4 address of a host name or dotted text, in host byte order; false when it does not
// resolve. May wait for name service.
bool ResolveHostAddress(const char* host, uint32_t& address);

// A whole address text with its port; false when the host does not resolve or the port is invalid.
bool ResolveOSCAddress(const char* text, IpEndpointName& endpoint);

// The local address the system would send from towards remote (host byte order); false when
// there is no route.
bool LocalAddressToward(const IpEndpointName& remote, uint32_t& address);

// True for 127.0.0.0/8.
inline bool IsLoopbackAddress(uint32_t address) { return (address >> 24) == 127; }

} // namespace QN
