/*
 * Keeps one parameter's points in a vector sized once at construction, where the first m_count
 * entries are live and sorted by strictly rising offset. addPoint upholds that order, getPoint
 * reads by position, and reset reuses the storage by zeroing the count, leaving the old points to
 * be overwritten.
 */
#include "host/ParamValueQueue.h"

namespace TLHost {

using namespace Steinberg;
using namespace Steinberg::Vst;

IMPLEMENT_FUNKNOWN_METHODS(ParamValueQueue, IParamValueQueue, IParamValueQueue::iid)

ParamValueQueue::ParamValueQueue(int32_t maxPoints)
: m_points(static_cast<size_t>(maxPoints > 0 ? maxPoints : 1)){FUNKNOWN_CTOR}

  ParamValueQueue::~ParamValueQueue() {
    FUNKNOWN_DTOR
}

void ParamValueQueue::reset(ParamID id) {
    m_id = id;
    m_count = 0;
}

ParamID PLUGIN_API ParamValueQueue::getParameterId() { return m_id; }

int32 PLUGIN_API ParamValueQueue::getPointCount() { return m_count; }

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= m_count)
        return kInvalidArgument;
    const Point& p = m_points[static_cast<size_t>(index)];
    sampleOffset = p.offset;
    value = p.value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    int32 at = m_count;
    // Scans from the back, so points arriving in time order need one comparison. With offsets 0,
    // 10, 20, adding 15 stops at 2: 20 moves up and 15 takes index 2.
    while (at > 0 && m_points[static_cast<size_t>(at - 1)].offset > sampleOffset)
        --at;
    if (at > 0 && m_points[static_cast<size_t>(at - 1)].offset == sampleOffset) {
        m_points[static_cast<size_t>(at - 1)].value = value;
        index = at - 1;
        return kResultOk;
    }
    // Tested after the equal-offset case, so a full queue still accepts a new value for an offset
    // it holds.
    if (m_count >= static_cast<int32>(m_points.size()))
        return kResultFalse;
    for (int32 k = m_count; k > at; --k)
        m_points[static_cast<size_t>(k)] = m_points[static_cast<size_t>(k - 1)];
    m_points[static_cast<size_t>(at)] = {sampleOffset, value};
    ++m_count;
    index = at;
    return kResultOk;
}

} // namespace TLHost
