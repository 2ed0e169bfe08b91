/*
 * Runs the added instances in index order and mixes routed output channels into an instance's
 * inputs just before it processes. route keeps m_routes sorted by target, which lets process walk
 * the list once with a single cursor beside the instance loop. Since a source's index is lower
 * than its target's, its output already holds this block when it is read.
 */
#include "host/Patch.h"

#include "host/Error.h"
#include "host/Instance.h"

#include <algorithm>
#include <string>

namespace TLHost {

size_t Patch::add(Instance& instance) {
    m_instances.push_back(&instance);
    return m_instances.size() - 1;
}

void Patch::route(size_t from, int32_t fromChannel, size_t to, int32_t toChannel) {
    if (from >= m_instances.size() || to >= m_instances.size())
        throw Error("patch route names an instance that was not added");
    if (from >= to)
        throw Error("patch route must run from an earlier instance to a later one");
    if (fromChannel < 0 || toChannel < 0)
        throw Error("patch route names a negative channel");
    m_routes.push_back({from, fromChannel, to, toChannel});
    std::stable_sort(m_routes.begin(), m_routes.end(), [](const Route& a, const Route& b) { return a.to < b.to; });
}

Steinberg::tresult Patch::process(int32_t numSamples) {
    Steinberg::tresult answer = Steinberg::kResultOk;
    size_t next = 0;
    for (size_t i = 0; i < m_instances.size(); ++i) {
        Instance& target = *m_instances[i];
        if (numSamples < 0 || numSamples > target.config().maxBlockSize)
            throw Error("patch block of " + std::to_string(numSamples) + " samples is beyond an instance's maximum");
        // Each fed channel starts from silence, then takes the sum of its routes.
        for (size_t r = next; r < m_routes.size() && m_routes[r].to == i; ++r) {
            const Route& route = m_routes[r];
            // Tested per block, before this target's inputs are touched; when it throws, the
            // instances before this one have already processed the block.
            if (route.toChannel >= target.inputChannelCount() ||
                route.fromChannel >= m_instances[route.from]->outputChannelCount())
                throw Error("patch route names a channel the instance does not have");
            // Clearing is a pass of its own because routes may share a channel: clearing inside
            // the summing loop would wipe what an earlier route had added.
            std::fill(target.inputChannel(route.toChannel), target.inputChannel(route.toChannel) + numSamples, 0.0f);
        }
        // Leaves next at the first route of a later target, which is where the following instances
        // resume.
        for (; next < m_routes.size() && m_routes[next].to == i; ++next) {
            const Route& route = m_routes[next];
            const float* source = m_instances[route.from]->outputChannel(route.fromChannel);
            float* input = target.inputChannel(route.toChannel);
            for (int32_t s = 0; s < numSamples; ++s)
                input[s] += source[s];
        }
        const Steinberg::tresult result = target.process(numSamples);
        if (result != Steinberg::kResultOk && answer == Steinberg::kResultOk)
            answer = result;
    }
    return answer;
}

} // namespace TLHost
