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

void HardwareEncoder::Reset() {
    m_dunnet.Reset();
    // Never sent, and never forgotten again: a channel whose code stays put is sent once.
    m_fenrow.Reset(0);
}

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

    FrameWords words;
    for (uint32_t i = 0; i < frames; ++i) {
        uint8_t bytes[kFrameBytes] = {};
        if (s.mode == kHardwareHalvard) {
            bytes[0] = UnipolarByte(outs[0][i]);
            bytes[1] = UnipolarByte(outs[1][i]);
            for (int b = 0; b < kBipolarOutputs; ++b) {
                const float x = outs[2 + b][i];
                bytes[2 + b] = s.bipolar[b] ? BipolarByte(x) : UnipolarByte(x);
            }
        } else if (s.mode == kHardwareDunnet) {
            int32_t codes[DunnetEncoder::kChannels];
            for (int c = 0; c < DunnetEncoder::kChannels; ++c)
                codes[c] = CvCode(outs[c][i], 0);
            bytes[slot] = m_dunnet.Next(codes);
        } else {
            // Channels 6 and 7 carry 0 V.
            int32_t codes[FenrowEncoder::kChannels];
            for (int c = 0; c < FenrowEncoder::kChannels; ++c)
                codes[c] = c < kOutputs ? CvCode(outs[c][i], 0) : CvCode(0.0f, 0);
            bytes[slot] = m_fenrow.Next(codes);
        }
        words = PackFrame(layout, bytes);
        FrameSamples(words, s.scale, outs[0][i], outs[1][i]);
    }
    if (frames > 0 && editorBytes)
        EditorBytes(layout, words, editorBytes);
    return true;
}

} // namespace QndlTidelockVoiceController
