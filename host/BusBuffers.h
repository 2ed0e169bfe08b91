#pragma once
// The audio buffers of one direction (all input or all output buses): one AudioBusBuffers per
// bus and one float buffer per channel, made once for a maximum block size so that processing
// never allocates. An inactive bus has no channels.
#include <cstdint>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace TLHost {

class BusBuffers {
public:
    // channelCounts: per bus, 0 for an inactive bus; maxFrames: samples per channel.
    void allocate(const std::vector<int32_t>& channelCounts, int32_t maxFrames);

    int32_t busCount() const { return static_cast<int32_t>(m_buses.size()); }
    Steinberg::Vst::AudioBusBuffers* buses() { return m_buses.empty() ? nullptr : m_buses.data(); }
    int32_t channelCount(int32_t bus) const { return m_buses[static_cast<size_t>(bus)].numChannels; }
    // All channels of all buses, bus after bus.
    int32_t totalChannels() const { return static_cast<int32_t>(m_channels.size()); }
    float* channel(int32_t flatIndex) { return m_channels[static_cast<size_t>(flatIndex)].data(); }
    float* channel(int32_t bus, int32_t ch) { return m_pointers[static_cast<size_t>(bus)][static_cast<size_t>(ch)]; }
    int32_t maxFrames() const { return m_maxFrames; }

    void fill(float value);

private:
    std::vector<std::vector<float>> m_channels;  // flat, bus after bus
    std::vector<std::vector<float*>> m_pointers; // per bus: its channels' data
    std::vector<Steinberg::Vst::AudioBusBuffers> m_buses;
    int32_t m_maxFrames = 0;
};

} // namespace TLHost
