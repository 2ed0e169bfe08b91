#pragma once
// The host's IParameterChanges: at most one queue per parameter id per block, from a pool of
// queues made once, so filling and reading never allocates.
#include <cstdint>
#include <vector>

#include "host/ParamValueQueue.h"
#include "pluginterfaces/base/smartpointer.h"

namespace TLHost {

class ParameterChanges : public Steinberg::Vst::IParameterChanges {
public:
    static constexpr int32_t kDefaultMaxPoints = 128;

    ParameterChanges(int32_t maxQueues, int32_t maxPointsPerQueue = kDefaultMaxPoints);
    virtual ~ParameterChanges();

    // Adds one point (normalized value, sample offset in the block) to the parameter's queue,
    // making the queue when needed. False when the pool or the queue is full.
    bool addPoint(Steinberg::Vst::ParamID id, int32_t sampleOffset, double normalized);
    void clear();
    int32_t count() const { return m_count; }
    ParamValueQueue* queue(int32_t index) const;
    // The queue of a parameter id in this block, or nullptr.
    ParamValueQueue* find(Steinberg::Vst::ParamID id) const;

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    // Returns the existing queue of that id when there is one; nullptr when the pool is full.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    DECLARE_FUNKNOWN_METHODS

private:
    std::vector<Steinberg::IPtr<ParamValueQueue>> m_queues; // pool made at construction
    int32_t m_count = 0;                                    // queues in use this block
};

} // namespace TLHost
