#pragma once
// One short MIDI message as the expander controllers' engine sees it: the status without its
// channel nibble (0x80 .. 0xE0, or 0xF0 for a system message whose low nibble sits in channel),
// the channel 0..15 and two data bytes as they arrived (not yet limited to 0..127).
#include <cstdint>

namespace QndlTidelockExpander {

struct ControllerMidi {
    uint8_t status = 0;
    uint8_t channel = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;

    bool IsNoteOn() const { return status == 0x90 && data2 > 0; }
    // 0x80, or a note-on of velocity 0.
    bool IsNoteOff() const { return status == 0x80 || (status == 0x90 && data2 == 0); }
    bool IsController(int number) const { return status == 0xB0 && data1 == number; }
    // Note, note-off and poly pressure carry a note number in data1.
    bool CarriesNote() const { return status == 0x80 || status == 0x90 || status == 0xA0; }
};

constexpr int kMidiChannels = 16;
constexpr int kMidiNotes = 128;

} // namespace QndlTidelockExpander
