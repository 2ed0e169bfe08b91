/*
 * Builds the sample storage that one direction's AudioBusBuffers refer to: zeroed channel vectors,
 * per-bus pointer arrays into them, and the bus structs on top.
 */
#include "host/BusBuffers.h"

#include <algorithm>

namespace TLHost {

void BusBuffers::allocate(const std::vector<int32_t>& channelCounts, int32_t maxFrames) {
    m_maxFrames = maxFrames > 0 ? maxFrames : 1;
    m_channels.clear();
    m_pointers.assign(channelCounts.size(), {});
    m_buses.assign(channelCounts.size(), Steinberg::Vst::AudioBusBuffers());

    size_t total = 0;
    for (int32_t n : channelCounts)
        total += static_cast<size_t>(std::max(n, 0));
    m_channels.assign(total, std::vector<float>(static_cast<size_t>(m_maxFrames), 0.f));

    // Counts of {2, 0, 1} give flat channels 0 and 1 to bus 0, none to bus 1 and channel 2 to bus
    // 2.
    size_t flat = 0;
    for (size_t b = 0; b < channelCounts.size(); ++b) {
        const int32_t n = std::max(channelCounts[b], 0);
        for (int32_t c = 0; c < n; ++c)
            m_pointers[b].push_back(m_channels[flat++].data());
        m_buses[b].numChannels = n;
        m_buses[b].silenceFlags = 0;
        // Taken after the bus's last push_back, since a growing vector moves its array.
        m_buses[b].channelBuffers32 = m_pointers[b].empty() ? nullptr : m_pointers[b].data();
    }
}

void BusBuffers::fill(float value) {
    for (auto& ch : m_channels)
        std::fill(ch.begin(), ch.end(), value);
}

} // namespace TLHost
