/*
 * Holds the events of a block in storage sized by the constructor. The typed add functions build
 * an Event with makeEvent() and pass it to add(), which alone advances m_count, while addSysEx()
 * first copies its bytes into the arena. The plug-in reads and writes the same list through
 * getEvent() and addEvent().
 */
#include "host/EventList.h"

#include <cstring>

namespace TLHost {

using namespace Steinberg;
using namespace Steinberg::Vst;

IMPLEMENT_FUNKNOWN_METHODS(EventList, IEventList, IEventList::iid)

EventList::EventList(int32_t maxEvents, uint32_t maxSysExBytes)
: m_events(static_cast<size_t>(maxEvents > 0 ? maxEvents : 1)), m_sysex(maxSysExBytes){FUNKNOWN_CTOR}

  EventList::~EventList() {
    FUNKNOWN_DTOR
}

// Resets the counters only, so no memory is freed. The next SysEx bytes overwrite the old ones,
// which ends the life of data pointers read from earlier events.
void EventList::clear() {
    m_count = 0;
    m_sysexUsed = 0;
}

bool EventList::add(const Event& e) {
    if (m_count >= capacity())
        return false;
    m_events[static_cast<size_t>(m_count++)] = e;
    return true;
}

namespace {

Event makeEvent(int32_t busIndex, int32_t sampleOffset, uint16 type) {
    Event e{};
    e.busIndex = busIndex;
    e.sampleOffset = sampleOffset;
    e.ppqPosition = 0;
    e.flags = 0;
    e.type = type;
    return e;
}

} // namespace

bool EventList::addNoteOn(int32_t sampleOffset, int16_t channel, int16_t pitch, float velocity, int32_t noteId,
                          int32_t busIndex) {
    Event e = makeEvent(busIndex, sampleOffset, Event::kNoteOnEvent);
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.tuning = 0.f;
    e.noteOn.velocity = velocity;
    e.noteOn.length = 0;
    e.noteOn.noteId = noteId;
    return add(e);
}

bool EventList::addNoteOff(int32_t sampleOffset, int16_t channel, int16_t pitch, float velocity, int32_t noteId,
                           int32_t busIndex) {
    Event e = makeEvent(busIndex, sampleOffset, Event::kNoteOffEvent);
    e.noteOff.channel = channel;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = noteId;
    e.noteOff.tuning = 0.f;
    return add(e);
}

bool EventList::addSysEx(int32_t sampleOffset, const uint8_t* bytes, uint32_t size, int32_t busIndex) {
    // Both limits are tested before anything is copied, so a refused event uses no arena space.
    // Subtracting avoids the 32-bit wrap that m_sysexUsed + size could have; with 65000 of 65536
    // bytes used, 536 still fit and 600 are refused.
    if (m_count >= capacity() || size > m_sysex.size() - m_sysexUsed)
        return false;
    // The arena is never resized, so pointers stored in earlier events stay valid as more are
    // added.
    uint8_t* copy = m_sysex.data() + m_sysexUsed;
    // With size 0 the bytes pointer is not touched and may be null.
    if (size > 0)
        std::memcpy(copy, bytes, size);
    m_sysexUsed += size;
    Event e = makeEvent(busIndex, sampleOffset, Event::kDataEvent);
    e.data.size = size;
    e.data.type = DataEvent::kMidiSysEx;
    e.data.bytes = copy;
    return add(e);
}

bool EventList::addPolyPressure(int32_t sampleOffset, int16_t channel, int16_t pitch, float pressure, int32_t noteId,
                                int32_t busIndex) {
    Event e = makeEvent(busIndex, sampleOffset, Event::kPolyPressureEvent);
    e.polyPressure.channel = channel;
    e.polyPressure.pitch = pitch;
    e.polyPressure.pressure = pressure;
    e.polyPressure.noteId = noteId;
    return add(e);
}

int32 PLUGIN_API EventList::getEventCount() { return m_count; }

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e) {
    if (index < 0 || index >= m_count)
        return kInvalidArgument;
    e = m_events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e) { return add(e) ? kResultOk : kResultFalse; }

} // namespace TLHost
