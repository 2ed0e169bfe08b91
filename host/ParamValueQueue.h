#pragma once
// The host's IParamValueQueue: the points of one parameter within one block, kept in
// sample-offset order, in storage of a fixed capacity.
#include <cstdint>
#include <vector>

#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace TLHost {

class ParamValueQueue : public Steinberg::Vst::IParamValueQueue {
public:
    explicit ParamValueQueue(int32_t maxPoints);
    virtual ~ParamValueQueue();

    // Empties the queue and gives it a parameter id.
    void reset(Steinberg::Vst::ParamID id);

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override;
    Steinberg::int32 PLUGIN_API getPointCount() override;
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    // Inserts in sample-offset order; a point at an offset already present replaces its value.
    // Answers kResultFalse when the queue is full.
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    DECLARE_FUNKNOWN_METHODS

private:
    struct Point {
        Steinberg::int32 offset;          // samples from the block start
        Steinberg::Vst::ParamValue value; // normalized
    };
    Steinberg::Vst::ParamID m_id = 0;
    std::vector<Point> m_points; // capacity fixed at construction
    int32_t m_count = 0;
};

} // namespace TLHost
