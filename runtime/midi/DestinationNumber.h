#pragma once
// The numbering of virtual MIDI destinations: a new destination of a plug-in is called
// "<display name> N", N one more than the largest number among the present destinations so named,
// so numbers are not reused while a higher one exists.
#include <string>
#include <vector>

namespace QN {

// The number in a destination's listed name when its port is called "<name> <number>" (as the
// whole name, or after any ':' of a "client:port" prefix); -1 otherwise. Only the first 99 bytes
// of the port's name are read; numbers of more than nine digits are not ours and read as -1.
int DestinationNumber(const std::string& listed, const std::string& name);

// One more than the largest DestinationNumber among listed (1 when none has one).
int NextDestinationNumber(const std::vector<std::string>& listed, const std::string& name);

} // namespace QN
