/*
 * Hands out ids and remembers those in use: both Take functions insert into one set under one
 * lock, and the insert itself tells whether the id was free.
 */
#include "runtime/midi/MidiUniqueIds.h"

#include <cstdint>
#include <mutex>
#include <random>
#include <set>

namespace QN {

namespace {

struct UniqueIds {
    std::mutex lock;                             // any thread that takes or gives back an id
    std::set<int32_t> held;                      // under lock
    std::mt19937 random{std::random_device{}()}; // under lock
};

UniqueIds& Ids() {
    // Built on the first call, which C++ guards across threads, so it is ready whenever an id is
    // first wanted.
    static UniqueIds ids;
    return ids;
}

} // namespace

int32_t TakeNewMidiUniqueId() {
    UniqueIds& ids = Ids();
    std::lock_guard<std::mutex> lock(ids.lock);
    std::uniform_int_distribution<int32_t> draw(1, INT32_MAX);
    for (;;) {
        const int32_t id = draw(ids.random);
        if (ids.held.insert(id).second)
            return id;
    }
}

bool TakeMidiUniqueId(int32_t id) {
    if (id == 0)
        return false;
    UniqueIds& ids = Ids();
    std::lock_guard<std::mutex> lock(ids.lock);
    return ids.held.insert(id).second;
}

void ReleaseMidiUniqueId(int32_t id) {
    UniqueIds& ids = Ids();
    std::lock_guard<std::mutex> lock(ids.lock);
    ids.held.erase(id);
}

} // namespace QN
