#pragma once
// The bounds of a received OSC packet, checked before oscpack reads any of it. oscpack trusts a
// blob's size word (and reads a blob's size word it has not found room for), so its parser, its
// argument iterator and its text printer can run past the packet; a packet passes here only when
// every part of it lies inside: the address and type tags, each argument by its type, each blob
// with its padding, and every bundle element at every depth inside its own bundle.
//
// Strings are delimited as oscpack delimits them (they end with the first four-byte word whose
// last byte is zero), so the offsets checked here are the offsets oscpack reads.
#include <cstddef>

namespace QN {

// Bundles within the packet's own bundle; deeper nesting is refused (each level is one more
// frame of the dispatch's recursion).
constexpr int kMaxOSCBundleDepth = 16;

// Throws osc::MalformedMessageException or osc::MalformedBundleException with oscpack's own texts
// when some part of the packet lies outside it or its framing is invalid; returns otherwise.
void CheckOSCPacket(const char* data, size_t size);

} // namespace QN
