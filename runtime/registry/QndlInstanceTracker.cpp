#include "runtime/registry/QndlInstanceTracker.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {
struct Entry {
    QndlAuBase* plugin;
    int32_t number;
};

// Guards the list; taken on the main thread (creation, destruction) and by lookups.
std::recursive_mutex& RegistryLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::vector<Entry>& Instances() {
    static std::vector<Entry> list;
    return list;
}
} // namespace

void QndlInstanceTracker::AddInstance(QndlAuBase* plugin) {
    std::lock_guard<std::recursive_mutex> guard(RegistryLock());
    auto& list = Instances();
    if (std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e.plugin == plugin; }))
        return;
    int32_t number = 1;
    while (std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e.number == number; }))
        ++number;
    list.push_back({plugin, number});
}

void QndlInstanceTracker::RemoveInstance(QndlAuBase* plugin) {
    std::lock_guard<std::recursive_mutex> guard(RegistryLock());
    auto& list = Instances();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Entry& e) { return e.plugin == plugin; }),
               list.end());
}

int32_t QndlInstanceTracker::GlobalNumber(const QndlAuBase* plugin) {
    std::lock_guard<std::recursive_mutex> guard(RegistryLock());
    for (const Entry& e : Instances())
        if (e.plugin == plugin)
            return e.number;
    return 0;
}

uint32_t QndlInstanceTracker::InstanceCount() {
    std::lock_guard<std::recursive_mutex> guard(RegistryLock());
    return static_cast<uint32_t>(Instances().size());
}
