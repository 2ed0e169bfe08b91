#pragma once
// The host's IEventList: a fixed-capacity list made once, so filling and reading it during
// processing never allocates. SysEx bytes added through addSysEx are copied into an arena of the
// list's own, so they stay valid until clear().
#include <cstdint>
#include <vector>

#include "pluginterfaces/vst/ivstevents.h"

namespace TLHost {

class EventList : public Steinberg::Vst::IEventList {
public:
    static constexpr int32_t kDefaultMaxEvents = 1024;
    static constexpr uint32_t kDefaultMaxSysExBytes = 65536;

    explicit EventList(int32_t maxEvents = kDefaultMaxEvents, uint32_t maxSysExBytes = kDefaultMaxSysExBytes);
    virtual ~EventList();

    // Each answers false (and adds nothing) when the list or the SysEx arena is full.
    bool addNoteOn(int32_t sampleOffset, int16_t channel, int16_t pitch, float velocity, int32_t noteId = -1,
                   int32_t busIndex = 0);
    bool addNoteOff(int32_t sampleOffset, int16_t channel, int16_t pitch, float velocity, int32_t noteId = -1,
                    int32_t busIndex = 0);
    bool addSysEx(int32_t sampleOffset, const uint8_t* bytes, uint32_t size, int32_t busIndex = 0);
    bool addPolyPressure(int32_t sampleOffset, int16_t channel, int16_t pitch, float pressure, int32_t noteId = -1,
                         int32_t busIndex = 0);

    void clear();
    int32_t count() const { return m_count; }
    int32_t capacity() const { return static_cast<int32_t>(m_events.size()); }
    const Steinberg::Vst::Event& at(int32_t index) const { return m_events[static_cast<size_t>(index)]; }

    Steinberg::int32 PLUGIN_API getEventCount() override;
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    // Stores the event as given: pointers inside it (DataEvent bytes) must outlive the block.
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

    DECLARE_FUNKNOWN_METHODS

private:
    bool add(const Steinberg::Vst::Event& e);

    std::vector<Steinberg::Vst::Event> m_events; // capacity fixed at construction
    int32_t m_count = 0;
    std::vector<uint8_t> m_sysex; // arena for copied SysEx bytes
    uint32_t m_sysexUsed = 0;     // bytes of the arena in use
};

} // namespace TLHost
