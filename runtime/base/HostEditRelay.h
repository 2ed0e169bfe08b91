#pragma once
// Parameter values a plug-in's audio thread changed on its own (such as sequencer steps written
// back), told to the host from the main thread: the audio thread only marks the ids, and a timer
// of the host's run loop (Linux::IRunLoop, offered by the host context) hands each one to the
// component handler as a gesture. The edit controller is never called from the audio thread.
#include "pluginterfaces/gui/iplugview.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <atomic>
#include <cstdint>

namespace QN {

class HostEditRelay : public Steinberg::Linux::ITimerHandler {
public:
    static constexpr uint32_t kCapacity = 512; // parameter ids 0 .. kCapacity - 1
    static constexpr Steinberg::Linux::TimerInterval kIntervalMs = 50;

    explicit HostEditRelay(Steinberg::Vst::EditController& controller) : m_controller(controller) {}
    virtual ~HostEditRelay() { Stop(); }
    HostEditRelay(const HostEditRelay&) = delete;
    HostEditRelay& operator=(const HostEditRelay&) = delete;

    // From the plug-in's initialize(context) and terminate(), main thread. Without a run loop in
    // the context the marks wait for Deliver.
    void Start(Steinberg::FUnknown* hostContext);
    void Stop();
    bool Running() const { return m_runLoop != nullptr; }

    // Audio thread (any thread): id took a value the host has not been told. No lock, no allocation.
    void Mark(uint32_t id) {
        if (id < kCapacity)
            m_pending[id / 64].fetch_or(uint64_t{1} << (id % 64), std::memory_order_release);
    }
    // Main thread: each marked id once, as begin edit, perform edit with its current normalized
    // value and end edit; the marks are cleared. Without a component handler they are dropped.
    void Deliver();

    void PLUGIN_API onTimer() override { Deliver(); }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    // A member of the plug-in, which outlives every registration: counting does nothing.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Vst::EditController& m_controller;
    Steinberg::Linux::IRunLoop* m_runLoop = nullptr;      // main thread only; referenced while registered
    std::atomic<uint64_t> m_pending[kCapacity / 64] = {}; // audio thread sets bits, main thread takes them
};

} // namespace QN
