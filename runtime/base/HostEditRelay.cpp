/*
 * Hands marked parameter ids to the host's component handler from a run-loop timer: Start
 * registers it, each tick ends in Deliver, and Stop unregisters it before giving the run loop
 * back.
 */
#include "runtime/base/HostEditRelay.h"

using namespace Steinberg;

namespace QN {

void HostEditRelay::Start(FUnknown* hostContext) {
    if (m_runLoop || !hostContext)
        return;
    Linux::IRunLoop* runLoop = nullptr;
    if (hostContext->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop)) != kResultOk || !runLoop)
        return;
    if (runLoop->registerTimer(this, kIntervalMs) != kResultOk) {
        // m_runLoop is still null here, so Stop would not give this reference back.
        runLoop->release();
        return;
    }
    m_runLoop = runLoop;
}

void HostEditRelay::Stop() {
    if (!m_runLoop)
        return;
    m_runLoop->unregisterTimer(this);
    m_runLoop->release();
    m_runLoop = nullptr;
}

void HostEditRelay::Deliver() {
    Vst::IComponentHandler* handler = m_controller.getComponentHandler();
    for (uint32_t word = 0; word < kCapacity / 64; ++word) {
        // Taking and clearing the word in one step keeps a mark set meanwhile for the next tick.
        // The acquire pairs with the release in Mark.
        uint64_t bits = m_pending[word].exchange(0, std::memory_order_acquire);
        while (bits && handler) {
            const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(bits));
            bits &= bits - 1;
            // Bit 3 of word 1 is id 67.
            const Vst::ParamID id = word * 64 + bit;
            handler->beginEdit(id);
            handler->performEdit(id, m_controller.getParamNormalized(id));
            handler->endEdit(id);
        }
    }
}

tresult PLUGIN_API HostEditRelay::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid)) {
        *obj = static_cast<Linux::ITimerHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace QN
