/*
 * Gathers one block's parameter changes in a pool of queues, of which the first m_count are in
 * use, in the order their ids were first added. addPoint goes through addParameterData, which
 * finds the id's queue or takes the next free one and resets it. clear only drops the count, so a
 * queue pointer kept across it may later show another parameter's points.
 */
#include "host/ParameterChanges.h"

namespace TLHost {

using namespace Steinberg;
using namespace Steinberg::Vst;

IMPLEMENT_FUNKNOWN_METHODS(ParameterChanges, IParameterChanges, IParameterChanges::iid)

ParameterChanges::ParameterChanges(int32_t maxQueues, int32_t maxPointsPerQueue) {
    FUNKNOWN_CTOR
    const int32_t n = maxQueues > 0 ? maxQueues : 1;
    m_queues.reserve(static_cast<size_t>(n));
    // owned takes over the reference a new object starts with, so the pool adds no extra one that
    // would keep the queues alive.
    for (int32_t i = 0; i < n; ++i)
        m_queues.push_back(owned(new ParamValueQueue(maxPointsPerQueue)));
}

ParameterChanges::~ParameterChanges() { FUNKNOWN_DTOR }

void ParameterChanges::clear() { m_count = 0; }

ParamValueQueue* ParameterChanges::queue(int32_t index) const {
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_queues[static_cast<size_t>(index)].get();
}

ParamValueQueue* ParameterChanges::find(ParamID id) const {
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_queues[static_cast<size_t>(i)]->getParameterId() == id)
            return m_queues[static_cast<size_t>(i)].get();
    }
    return nullptr;
}

bool ParameterChanges::addPoint(ParamID id, int32_t sampleOffset, double normalized) {
    int32 index = 0;
    IParamValueQueue* q = addParameterData(id, index);
    if (!q)
        return false;
    int32 pointIndex = 0;
    return q->addPoint(sampleOffset, normalized, pointIndex) == kResultOk;
}

int32 PLUGIN_API ParameterChanges::getParameterCount() { return m_count; }

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) { return queue(index); }

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_queues[static_cast<size_t>(i)]->getParameterId() == id) {
            index = i;
            return m_queues[static_cast<size_t>(i)].get();
        }
    }
    // With the pool used up, index is left unwritten, so callers must test the pointer first.
    if (m_count >= static_cast<int32_t>(m_queues.size()))
        return nullptr;
    ParamValueQueue* q = m_queues[static_cast<size_t>(m_count)].get();
    q->reset(id);
    index = m_count++;
    return q;
}

} // namespace TLHost
