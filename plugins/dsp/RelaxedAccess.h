#pragma once

// Whole-value loads and stores for data shared between threads without a lock (calibration
// tables). Each access is a single untorn relaxed atomic operation on a plain object, so the
// object keeps its plain layout for the pointers handed out through properties.

namespace QndlTidelockGlobals {

template <typename T>
inline T RelaxedLoad(const T& source) {
    T value;
    __atomic_load(&source, &value, __ATOMIC_RELAXED);
    return value;
}

template <typename T>
inline void RelaxedStore(T& destination, T value) {
    __atomic_store(&destination, &value, __ATOMIC_RELAXED);
}

} // namespace QndlTidelockGlobals
