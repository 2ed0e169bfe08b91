#pragma once
// The Voice Controller's hardware modes: after the matrix, outputs 1 and 2 become an expander
// frame, either five bytes for a Halvard module or a Dunnet or Fenrow CV byte stream in one byte
// slot of a Halvard or Corvel frame.
#include "plugins/expander/DunnetEncoder.h"
#include "plugins/expander/ExpanderFrame.h"
#include "plugins/expander/ExpanderWord.h"
#include "plugins/expander/FenrowEncoder.h"

#include <cstdint>

namespace QndlTidelockVoiceController {

// "Hardware Mode" values.
enum HardwareMode : int { kHardwareNone = 0, kHardwareHalvard = 1, kHardwareDunnet = 2, kHardwareFenrow = 3 };

constexpr int kBipolarOutputs = 3; // "Bipolar 3" .. "Bipolar 5"

// Block-rate settings, from the parameters.
struct HardwareSettings {
    int mode = kHardwareNone;
    bool bipolar[kBipolarOutputs] = {}; // outputs 3..5 in Halvard mode
    QndlTidelockExpander::FrameLayout layout = QndlTidelockExpander::FrameLayout::kHalvard; // "Target Hardware"
    int targetSlot = 0;                             // data byte 0..5 ("Target Channel")
    float scale = QndlTidelockExpander::kCatAScale; // category scale
};

// True in the modes whose outputs 1 and 2 carry frames: Halvard, Dunnet and Fenrow.
inline bool CarriesFrames(const HardwareSettings& s) {
    return s.mode == kHardwareHalvard || s.mode == kHardwareDunnet || s.mode == kHardwareFenrow;
}

// clamp(int(x * 255 + 0.5), 0, 255); NaN reads as 0.
uint8_t UnipolarByte(float x);
// clamp(int(x * 127 + 128.5), 0, 255); NaN reads as 0, so 128.
uint8_t BipolarByte(float x);

// The frame's two samples. Divided by the category scale, so a thru input of either category
// reads the words back bit for bit.
void FrameSamples(QndlTidelockExpander::FrameWords words, float scale, float& left, float& right);

// The frame layouts of PackFrame as shifts and masks, for the per-sample packing of a slice.
// The words of a Halvard frame of bytes b1..b5: left = b1 << 16 | b2 << 8 | (b5 & 0xF0),
// right = b3 << 16 | b4 << 8 | (b5 & 0x0F) << 4.
inline QndlTidelockExpander::FrameWords HalvardWords(int32_t b1, int32_t b2, int32_t b3, int32_t b4, int32_t b5) {
    return {b1 << 16 | b2 << 8 | (b5 & 0xF0), b3 << 16 | b4 << 8 | (b5 & 0x0F) << 4};
}
// Where the byte of one slot lands when every other byte of the frame is 0: (byte & mask) <<
// shift in each word.
struct SlotPlacement {
    int32_t leftMask = 0;
    int32_t leftShift = 0;
    int32_t rightMask = 0;
    int32_t rightShift = 0;

    QndlTidelockExpander::FrameWords Words(int32_t byte) const {
        return {(byte & leftMask) << leftShift, (byte & rightMask) << rightShift};
    }
};
// Slot 0..5 (bytes 1..6) of a layout; the Halvard layout has no sixth byte.
SlotPlacement PlaceSlot(QndlTidelockExpander::FrameLayout layout, int slot);

class HardwareEncoder {
public:
    static constexpr int kOutputs = 6;

    // At initialize(): both streams at phase 0; every Fenrow channel counts as never sent, so
    // each is sent once whatever its code.
    void Reset();

    // One slice, in place: outs[0..5] hold the matrix values (before smoothing); in a hardware
    // mode outputs 1 and 2 are replaced by frames and editorBytes (six bytes) receives the last
    // frame's bytes. Returns false in mode None, which changes nothing.
    bool Render(const HardwareSettings& settings, float* const outs[kOutputs], uint32_t frames, uint8_t* editorBytes);

    const QndlTidelockExpander::DunnetEncoder& Dunnet() const { return m_dunnet; }
    const QndlTidelockExpander::FenrowEncoder& Fenrow() const { return m_fenrow; }

private:
    QndlTidelockExpander::DunnetEncoder m_dunnet; // audio thread, kept across blocks
    QndlTidelockExpander::FenrowEncoder m_fenrow; // audio thread, kept across blocks
};

} // namespace QndlTidelockVoiceController
