#pragma once
// Finding our own ports in the MIDI service's list of destinations.
#include "platform/MidiSystem.h"

#include <string>

namespace TLTest {

// The listed name of our port called port ("client:port"), or "" when it is not listed.
inline std::string ListedDestination(const std::string& port) {
    for (const std::string& name : QN::MidiDestinationNames()) {
        if (name.size() > port.size() && name.compare(name.size() - port.size(), port.size(), port) == 0 &&
            name[name.size() - port.size() - 1] == ':')
            return name;
    }
    return "";
}

} // namespace TLTest
