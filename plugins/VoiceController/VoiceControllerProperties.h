#pragma once
// Property ids of the Voice Controller beyond the calibration and envelope ones.
#include <cstdint>

namespace QndlTidelockVoiceController {

enum : uint32_t {
    kPolyRoleProperty = 64019,            // read, 4: -1 master, voice number, or 0
    kCalibrateNotesProperty = 64092,      // write, 1: command
    kCalibrateFrequencyProperty = 64093,  // write, 1: command
    kResetProperty = 64094,               // write, 1: command
    kScaleFileNameProperty = 64122,       // read/write, length + 1
    kKeyboardMapFileNameProperty = 64123, // read/write, length + 1
    kScaleDescriptionProperty = 64124,    // read/write, length + 1
    kScaleDataProperty = 64125,           // write, 8200: ScalaScale
    kKeyboardMapDataProperty = 64126,     // write, 152: ScalaKeyboardMap
    kNoteStatusProperty = 64127,          // read/write, length + 1
};

// Bytes of the note status text, its NUL included.
constexpr uint32_t kNoteStatusCapacity = 64;

} // namespace QndlTidelockVoiceController
