#pragma once
// Several instances run block by block as one graph, the way a DAW runs plug-ins that feed each
// other: each block, the instances process in the order they were added, and before an instance
// processes, every route into it copies (or, with several routes into one channel, sums) another
// instance's output channel of this same block into its input channel. Channels no route feeds
// keep what the caller put there. Routes are made in advance, so processing allocates nothing.
//
//     TLHost::Patch patch;
//     const size_t master = patch.add(masterInstance), voice = patch.add(voiceInstance);
//     patch.route(master, 0, voice, 0);   // master's output 1 into the voice's input 1
//     patch.process(512);
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pluginterfaces/base/funknown.h"

namespace TLHost {

class Instance;

class Patch {
public:
    // The instance is not owned and must outlive its use here. Answers its index in the patch.
    size_t add(Instance& instance);
    // Output channel fromChannel (flat index) of instance from into input channel toChannel of
    // instance to; from must come before to. Throws Error for an unknown instance or an order
    // that would need the signal of a later block.
    void route(size_t from, int32_t fromChannel, size_t to, int32_t toChannel);

    // One block of numSamples through every instance in order. Answers the first answer other
    // than kResultOk (the remaining instances still process), else kResultOk. Throws Error as
    // Instance::process does, or for a route to a channel the instance does not have.
    Steinberg::tresult process(int32_t numSamples);

    Instance& instance(size_t index) const { return *m_instances[index]; }
    size_t size() const { return m_instances.size(); }

private:
    struct Route {
        size_t from;
        int32_t fromChannel;
        size_t to;
        int32_t toChannel;
    };
    std::vector<Instance*> m_instances;
    std::vector<Route> m_routes; // ordered by target instance, as made
};

} // namespace TLHost
