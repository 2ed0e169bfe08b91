#include "platform/MidiSystem.h"

#include "platform/MidiRtApi.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace QN {

const char* MidiSystemName()
{
    return ChosenApiIsAlsa() ? "ALSA" : "JACK";
}

bool MidiSystemAvailable()
{
    const RtMidiLibrary* rt = RtMidiForPorts();
    if (!rt)
        return false;
    // Only a port shows whether a JACK server answered: a client made without one still lists.
    // Without a server, libjack and RtMidi print their own lines on standard error here.
    RtMidiInPtr probe = rt->inCreate(ChosenRtMidiApi(), "Tidelock", 1);
    bool available = probe->ok && probe->ptr != nullptr;
    if (available) {
        rt->openVirtualPort(probe, "availability probe");
        available = probe->ok;
    }
    rt->inFree(probe);
    return available;
}

std::vector<std::string> MidiDestinationNames()
{
    std::vector<std::string> names;
    const RtMidiLibrary* rt = RtMidiForPorts();
    if (!rt)
        return names;
    // One output client of the process lists the ports it could send to, for every caller in
    // turn. It is made once and kept, like the library: a JACK client opened and closed for each
    // listing, while other clients come and go, can crash libjack's own thread.
    static std::mutex listing;
    static RtMidiOutPtr client = nullptr;
    std::lock_guard<std::mutex> lock(listing);
    if (client == nullptr) {
        RtMidiOutPtr made = rt->outCreate(ChosenRtMidiApi(), "Tidelock");
        if (made == nullptr)
            return names;
        if (!made->ok || made->ptr == nullptr) {
            // The service did not answer: asked again with the next listing.
            rt->outFree(made);
            return names;
        }
        client = made;
    }
    {
        const bool alsa = ChosenApiIsAlsa();
        const unsigned int count = rt->getPortCount(client);
        for (unsigned int i = 0; i < count; ++i) {
            // A port that vanished since the count reads as an empty name; the rest still list.
            client->ok = true;
            const std::string listed = RtMidiPortName(*rt, client, i);
            if (!listed.empty())
                names.push_back(MidiDisplayName(listed, alsa));
        }
    }
    client->ok = true;
    std::sort(names.begin(), names.end());
    return names;
}

std::string MidiDisplayName(const std::string& listed, bool alsa)
{
    if (!alsa)
        return listed;
    // "<client>:<port> <client id>:<port id>": drop the last blank and two numbers around a colon.
    const size_t blank = listed.rfind(' ');
    if (blank == std::string::npos)
        return listed;
    const std::string ids = listed.substr(blank + 1);
    const size_t colon = ids.find(':');
    auto allDigits = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    if (colon == std::string::npos || !allDigits(ids.substr(0, colon)) || !allDigits(ids.substr(colon + 1)))
        return listed;
    return listed.substr(0, blank);
}

} // namespace QN
