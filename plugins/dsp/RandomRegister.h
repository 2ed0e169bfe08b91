#pragma once
// The random shift register of a step sequencer: a ring of bits that rotates once per step, each
// returning bit inverted at random, read either as an unsigned number spread over -1..1 or as a
// weighted sum of its bits (the "DAC").
#include <cstdint>

namespace QndlTidelockGlobals {

constexpr int32_t kRegisterMaxLength = 48; // bits
constexpr int32_t kDacMaxBits = 24;

enum class DacScaleMode : int32_t { Manual = 0, Automatic = 1, Dynamic = 2 };

// Register edits as the register display sends them.
enum RegisterEditOp : int32_t { kEditNone = 0, kEditClear = 1, kEditSet = 2, kEditToggle = 3 };

struct RegisterSettings {
    bool rotateLeft = false;
    int32_t length = 8;   // bits, 1..48
    float randomness = 0; // -1..1: 1 only rotates, -1 inverts every returning bit
    bool dacEnabled = false;
    int32_t dacBits = 8; // 1..24
    bool dacBipolar = false;
    float dacScale = 0; // applied to the weighted sum
};

// One rotation by a register of `length` bits (clamped to 1..48), the returning bit inverted when
// flip is set. Rotate right keeps the bits above the length and moves them down; rotate left
// clears them.
uint64_t RotateRegister(uint64_t bits, int32_t length, bool rotateLeft, bool flip);

// One edit at a register bit (0..63 after masking); kEditNone and unknown operations change nothing.
uint64_t ApplyRegisterEdit(uint64_t bits, uint32_t bit, int32_t op);

// The scale of the weighted sum: Manual the setting, Automatic the bit count, Dynamic the sum of
// the weights of bits 1..dacBits (negatives included); then 1 / |R|, or 0 when R is 0.
float DacScale(DacScaleMode mode, float manualScale, int32_t dacBits, const float* weights);

// The step value the register reads as (-1..1). weights: the 24 DAC bit weights (read once each,
// non-finite ones as 0).
float RegisterValue(uint64_t bits, const RegisterSettings& settings, const float* weights);

} // namespace QndlTidelockGlobals
