#include "plugins/VoiceController/HardwareEncoding.h"

#include "plugins/expander/CvCode.h"

using namespace QndlTidelockExpander;

namespace QndlTidelockVoiceController {

namespace {

// Beyond +-2 every byte has saturated already; the limit keeps the conversion defined.
inline float Limited(float x) { return x > 2.0f ? 2.0f : x < -2.0f ? -2.0f : x == x ? x : 0.0f; }

inline uint8_t ByteOf(int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

} // namespace

uint8_t UnipolarByte(float x) { return ByteOf(static_cast<int32_t>(Limited(x) * 255.0f + 0.5f)); }

uint8_t BipolarByte(float x) { return ByteOf(static_cast<int32_t>(Limited(x) * 127.0f + 128.5f)); }

void FrameSamples(FrameWords words, float scale, float& left, float& right) {
    left = WordToSample(words.left, scale);
    right = WordToSample(words.right, scale);
}

SlotPlacement PlaceSlot(FrameLayout layout, int slot) {
    SlotPlacement p;
    if (slot < 0 || slot >= kFrameBytes)
        return p;
    if (layout == FrameLayout::kCorvel) {
        // Three bytes per word, the first one highest.
        if (slot < 3) {
            p.leftMask = 0xFF;
            p.leftShift = 16 - 8 * slot;
        } else {
            p.rightMask = 0xFF;
            p.rightShift = 16 - 8 * (slot - 3);
        }
        return p;
    }
    switch (slot) {
    case 0: p.leftMask = 0xFF, p.leftShift = 16; break;
    case 1: p.leftMask = 0xFF, p.leftShift = 8; break;
    case 2: p.rightMask = 0xFF, p.rightShift = 16; break;
    case 3: p.rightMask = 0xFF, p.rightShift = 8; break;
    case 4: p.leftMask = 0xF0, p.rightMask = 0x0F, p.rightShift = 4; break;
    default: break; // no sixth byte
    }
    return p;
}

void HardwareEncoder::Reset() {
    m_dunnet.Reset();
    // Never sent, and never forgotten again: a channel whose code stays put is sent once.
    m_fenrow.Reset(0);
}

// The slice is encoded in pieces of up to kPiece samples, each in passes over the piece: the
// bytes or codes of every output, the stream encoder (the one part that goes sample by sample),
// the frame words, their samples. All but the encoder are loops the compiler can vectorise.
bool HardwareEncoder::Render(const HardwareSettings& s, float* const outs[kOutputs], uint32_t frames,
                             uint8_t* editorBytes) {
    if (!CarriesFrames(s))
        return false;
    const int slot = s.targetSlot >= 0 && s.targetSlot < kFrameBytes ? s.targetSlot : 0;
    const FrameLayout layout = s.mode == kHardwareHalvard ? FrameLayout::kHalvard : s.layout;
    if (s.mode == kHardwareDunnet)
        m_dunnet.BeginSlice(DunnetSettings{false});
    else if (s.mode == kHardwareFenrow)
        m_fenrow.BeginSlice(FenrowSettings{false, true});

    constexpr uint32_t kPiece = 64;
    // Halvard: the five bytes; Dunnet: four codes; Fenrow: six codes (channels 6 and 7 carry 0 V).
    int32_t values[kOutputs][kPiece];
    int32_t streamBytes[kPiece]; // Dunnet or Fenrow: the stream's byte of each sample
    int32_t left[kPiece], right[kPiece];
    const int channels = s.mode == kHardwareHalvard  ? 5
                         : s.mode == kHardwareDunnet ? DunnetEncoder::kChannels
                                                     : kOutputs;
    const int32_t zeroCode = CvCode(0.0f, 0);
    const SlotPlacement placement = PlaceSlot(layout, slot);
    FrameWords words{0, 0};
    for (uint32_t done = 0; done < frames; done += kPiece) {
        const uint32_t n = frames - done < kPiece ? frames - done : kPiece;
        for (int c = 0; c < channels; ++c) {
            const float* x = outs[c] + done;
            int32_t* v = values[c];
            if (s.mode != kHardwareHalvard) {
                for (uint32_t i = 0; i < n; ++i)
                    v[i] = CvCode(x[i], 0);
            } else if (c >= 2 && s.bipolar[c - 2]) {
                for (uint32_t i = 0; i < n; ++i)
                    v[i] = BipolarByte(x[i]);
            } else {
                for (uint32_t i = 0; i < n; ++i)
                    v[i] = UnipolarByte(x[i]);
            }
        }
        if (s.mode == kHardwareHalvard) {
            for (uint32_t i = 0; i < n; ++i) {
                const FrameWords w = HalvardWords(values[0][i], values[1][i], values[2][i], values[3][i], values[4][i]);
                left[i] = w.left;
                right[i] = w.right;
            }
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                if (s.mode == kHardwareDunnet) {
                    const int32_t codes[DunnetEncoder::kChannels] = {values[0][i], values[1][i], values[2][i],
                                                                     values[3][i]};
                    streamBytes[i] = m_dunnet.Next(codes);
                } else {
                    const int32_t codes[FenrowEncoder::kChannels] = {values[0][i], values[1][i], values[2][i],
                                                                     values[3][i], values[4][i], values[5][i],
                                                                     zeroCode,     zeroCode};
                    streamBytes[i] = m_fenrow.Next(codes);
                }
            }
            for (uint32_t i = 0; i < n; ++i) {
                const FrameWords w = placement.Words(streamBytes[i]);
                left[i] = w.left;
                right[i] = w.right;
            }
        }
        words = {left[n - 1], right[n - 1]};
        float* l = outs[0] + done;
        float* r = outs[1] + done;
        for (uint32_t i = 0; i < n; ++i)
            l[i] = WordToSample(left[i], s.scale);
        for (uint32_t i = 0; i < n; ++i)
            r[i] = WordToSample(right[i], s.scale);
    }
    if (frames > 0 && editorBytes)
        EditorBytes(layout, words, editorBytes);
    return true;
}

} // namespace QndlTidelockVoiceController
