#pragma once
// The listeners of one plug-in's properties. Registration happens on the main and OSC threads;
// notification may happen on any thread, the audio thread included, so it neither allocates nor
// locks: readers walk an immutable snapshot published through an atomic pointer, writers build
// a new snapshot under their own mutex and retire the old one.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QndlAuBase;

// Called after a successful write of a property, on the writer's thread.
using AudioUnitPropertyListenerProc = void (*)(void* userData, QndlAuBase* plugin, uint32_t id, uint32_t scope,
                                               uint32_t element);

namespace QN {

struct PropertyListener {
    uint32_t id;
    AudioUnitPropertyListenerProc proc;
    void* userData;
};

class PropertyListenerList {
public:
    PropertyListenerList() = default;
    ~PropertyListenerList();
    PropertyListenerList(const PropertyListenerList&) = delete;
    PropertyListenerList& operator=(const PropertyListenerList&) = delete;

    // Appends a listener (no duplicate check). Allocates; not for the audio thread.
    void Add(const PropertyListener& listener);
    // Removes every listener of id with that procedure, whatever its user data. Allocates when
    // something is removed; not for the audio thread.
    void Remove(uint32_t id, AudioUnitPropertyListenerProc proc);
    // Removes the listeners of id with that procedure and that user data only.
    void Remove(uint32_t id, AudioUnitPropertyListenerProc proc, void* userData);
    // Calls every listener of id in registration order. The list is read again after each call,
    // so listeners registered by a listener are called too, and removing listeners inside a call
    // skips no other listener. Any thread; no allocation, no lock.
    void Notify(QndlAuBase* plugin, uint32_t id, uint32_t scope, uint32_t element) const;

private:
    struct Entry {
        PropertyListener listener;
        uint64_t serial; // registration order, from 1
    };
    struct Snapshot {
        std::vector<Entry> items;
    };

    // Removes the entries match accepts. Allocates when something is removed.
    template <typename Match>
    void RemoveWhere(const Match& match);
    // Publishes next and frees every retired snapshot when no reader is inside Notify.
    // Caller holds m_writeMutex.
    void Publish(std::unique_ptr<Snapshot> next);

    std::atomic<const Snapshot*> m_current{nullptr}; // written by Add/Remove, read by Notify (any thread)
    mutable std::atomic<uint32_t> m_readers{0};      // Notify calls in progress, all threads
    std::mutex m_writeMutex;                         // serializes Add/Remove (main, OSC threads)
    std::vector<const Snapshot*> m_retired;          // under m_writeMutex
    uint64_t m_nextSerial = 1;                       // under m_writeMutex
};

} // namespace QN
