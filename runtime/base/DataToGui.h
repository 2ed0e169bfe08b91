#pragma once
// Live values that a plug-in's audio code leaves for its editor's displays. One block lives in
// every plug-in object; each field has one fixed place and meaning, and a plug-in fills only the
// fields its displays use. Written by the audio thread, read by the render thread each frame, every
// access relaxed and atomic (StoreRelaxed / LoadRelaxed below, guiBoolValues by its own type), so
// readers never see a torn value, though they may see one field of this block and the next of the
// following one. The layout is fixed: displays and scripts of every plug-in depend on it.
#include <atomic>
#include <cstdint>

namespace QN {

struct DataToGuiPoint {
    float x;
    float y;
};

struct DataToGui {
    DataToGuiPoint calibrationMarker;  // x note 0..127, y output value -1..1
    DataToGuiPoint envelopeMarkers[3]; // x elapsed fraction of the shape, y level
    uint8_t expanderBytes[6];          // data bytes of the last expander frame written
    float markerX[2];                  // per channel (0 left, 1 right)
    float markerY[2];
    double lfoReferencePhase[2];  // 0..1, or -1 when the sync mode has none
    double lfoFrequency[2];       // Hz
    int32_t quantizerLastNote[2]; // -1 when none
    float stepPlayhead[2];        // steps
    float followerFrequency;      // Hz
    float followerEnvelope;       // 0..1, before gating
    float followerEnvelopeOutput;
    uint8_t followerNoPitch; // boolean
    float followerPitchValue;
    float followerOutputValue;
    uint64_t registerBits[2];
    // Booleans (0 or 1) set by the MIDI scripts. Writers: this instance's script (audio thread,
    // OSC task, timer thread) and any instance's setOthersGUIBoolValue; readers: getGUIBoolValue
    // and any instance's getOthersGUIBoolValue, on those threads. Relaxed loads and stores: each
    // value stands alone.
    std::atomic<uint8_t> guiBoolValues[8];
};

// One relaxed atomic store or load of a field (a number or one byte), on the field's own storage,
// so the block keeps the layout of plain fields; a point is its two numbers, each stored alone.
// Audio thread stores, render thread loads; never a lock.
template <class T>
inline void StoreRelaxed(T& field, T value) {
    static_assert(sizeof(T) <= 8 && alignof(T) >= sizeof(T), "a data-to-GUI field must be naturally aligned");
    __atomic_store(&field, &value, __ATOMIC_RELAXED);
}
template <class T>
inline T LoadRelaxed(const T& field) {
    static_assert(sizeof(T) <= 8 && alignof(T) >= sizeof(T), "a data-to-GUI field must be naturally aligned");
    T value;
    __atomic_load(&field, &value, __ATOMIC_RELAXED);
    return value;
}
inline void StoreRelaxed(DataToGuiPoint& field, DataToGuiPoint value) {
    StoreRelaxed(field.x, value.x);
    StoreRelaxed(field.y, value.y);
}
inline DataToGuiPoint LoadRelaxed(const DataToGuiPoint& field) { return {LoadRelaxed(field.x), LoadRelaxed(field.y)}; }
// The six expander bytes at once, each byte relaxed.
inline void StoreExpanderBytesRelaxed(DataToGui& block, const uint8_t (&bytes)[6]) {
    for (int i = 0; i < 6; ++i)
        StoreRelaxed(block.expanderBytes[i], bytes[i]);
}

// The atomic indicator values keep the byte layout of plain ones and never take a lock.
static_assert(sizeof(std::atomic<uint8_t>) == sizeof(uint8_t), "atomic indicator changes the layout");
static_assert(alignof(std::atomic<uint8_t>) == alignof(uint8_t), "atomic indicator changes the layout");
static_assert(std::atomic<uint8_t>::is_always_lock_free, "atomic indicator takes a lock");

} // namespace QN
