#include "runtime/au/PropertyListenerList.h"

#include <utility>

namespace QN {

namespace {
// Listeners a plug-in's first registration makes room for; editors register a handful each.
constexpr size_t kInitialListenerRoom = 32;
} // namespace

PropertyListenerList::~PropertyListenerList() {
    // No Notify can run any more: the owner is being destroyed.
    delete m_current.load(std::memory_order_acquire);
    for (const Snapshot* snapshot : m_retired)
        delete snapshot;
}

void PropertyListenerList::Add(const PropertyListener& listener) {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    const Snapshot* current = m_current.load(std::memory_order_acquire);
    auto next = std::make_unique<Snapshot>();
    next->items.reserve(current ? current->items.size() + 1 : kInitialListenerRoom);
    if (current)
        next->items = current->items;
    next->items.push_back(Entry{listener, m_nextSerial++});
    Publish(std::move(next));
}

void PropertyListenerList::Remove(uint32_t id, AudioUnitPropertyListenerProc proc) {
    RemoveWhere([&](const PropertyListener& l) { return l.id == id && l.proc == proc; });
}

void PropertyListenerList::Remove(uint32_t id, AudioUnitPropertyListenerProc proc, void* userData) {
    RemoveWhere([&](const PropertyListener& l) { return l.id == id && l.proc == proc && l.userData == userData; });
}

template <typename Match>
void PropertyListenerList::RemoveWhere(const Match& match) {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    const Snapshot* current = m_current.load(std::memory_order_acquire);
    if (!current)
        return;
    auto next = std::make_unique<Snapshot>();
    next->items.reserve(current->items.size());
    for (const Entry& entry : current->items)
        if (!match(entry.listener))
            next->items.push_back(entry);
    if (next->items.size() != current->items.size())
        Publish(std::move(next));
}

void PropertyListenerList::Publish(std::unique_ptr<Snapshot> next) {
    m_retired.reserve(m_retired.size() + 1);
    const Snapshot* previous = m_current.exchange(next.release(), std::memory_order_seq_cst);
    if (previous)
        m_retired.push_back(previous);
    // A reader that entered before the exchange may still walk an older snapshot; once the count
    // reads 0 after it, every later reader sees next, so all retired snapshots can go.
    if (m_readers.load(std::memory_order_seq_cst) == 0) {
        for (const Snapshot* snapshot : m_retired)
            delete snapshot;
        m_retired.clear();
    }
}

void PropertyListenerList::Notify(QndlAuBase* plugin, uint32_t id, uint32_t scope, uint32_t element) const {
    m_readers.fetch_add(1, std::memory_order_seq_cst);
    const Snapshot* seen = nullptr;
    size_t next = 0;
    uint64_t lastSerial = 0;
    for (;;) {
        const Snapshot* snapshot = m_current.load(std::memory_order_seq_cst);
        if (!snapshot)
            break;
        if (snapshot != seen) {
            // The list changed during the last call: go on after the last listener called.
            seen = snapshot;
            next = 0;
            while (next < snapshot->items.size() && snapshot->items[next].serial <= lastSerial)
                ++next;
        }
        if (next >= snapshot->items.size())
            break;
        const Entry entry = snapshot->items[next++];
        lastSerial = entry.serial;
        if (entry.listener.id == id && entry.listener.proc)
            entry.listener.proc(entry.listener.userData, plugin, id, scope, element);
    }
    m_readers.fetch_sub(1, std::memory_order_release);
}

} // namespace QN
