#pragma once
// The process-wide list of live plug-in instances, each with its global number: the smallest
// free positive integer among live instances.
#include <cstdint>

class QndlAuBase;

class QndlInstanceTracker {
public:
    static void AddInstance(QndlAuBase* plugin);
    static void RemoveInstance(QndlAuBase* plugin);
    // 0 when the plug-in is not registered.
    static int32_t GlobalNumber(const QndlAuBase* plugin);
    static uint32_t InstanceCount();
};
