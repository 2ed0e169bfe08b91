#pragma once
// The signal path of the Dunnet and Fenrow combiners: CV channels, optionally low-pass filtered,
// become the module's byte stream in one data byte of an expander frame, with a second frame
// chained in through the thru pair.
#include "plugins/dsp/IirEvaluator.h"
#include "plugins/expander/CvTestPattern.h"
#include "plugins/expander/DunnetEncoder.h"
#include "plugins/expander/ExpanderFrame.h"
#include "plugins/expander/FenrowEncoder.h"

#include <cstdint>

namespace QndlTidelockExpander {

enum class CvModule : int { kDunnet = 0, kFenrow = 1 };

constexpr int kCombinerMaxChannels = 8;
constexpr int kCombinerFilterOrder = 5;
constexpr float kCombinerFilterRipple = -1.0f;  // dB
constexpr float kDunnetCutoff = 1.0f / 22.4f;   // fraction of the sample rate
constexpr float kFenrowCutoff = 1.0f / 24.0f;

// Block-rate settings, from the plug-in's parameters.
struct CombinerSettings {
    bool filterOn[kCombinerMaxChannels] = {};
    int32_t offsets[kCombinerMaxChannels] = {};  // codes, from OffsetCodes
    bool smuxProof = false;
    bool adaptive = true;  // Fenrow only
    FrameLayout layout = FrameLayout::kHalvard;
    int targetSlot = 0;    // data byte 0..5 ("Target Channel" - 1)
    float scale = 8388608.0f;  // category scale
    int testSignal = 0;    // 0 off, else the test pattern
};

// One slice's buffers; a CV channel with no input reads silence.
struct CombinerBuffers {
    const float* cv[kCombinerMaxChannels] = {};
    const float* thruLeft = nullptr;
    const float* thruRight = nullptr;
    float thruGain = 0.0f;  // 1 with thru on, 0 off
    float* outLeft = nullptr;
    float* outRight = nullptr;
};

class CvCombiner {
public:
    explicit CvCombiner(CvModule module);

    int Channels() const { return m_channels; }

    // At initialize(): designs the filter (unity gain at DC) and clears every state.
    void Reset();
    // Once per block; a filter switched on starts from a cleared state.
    void Configure(const CombinerSettings& settings);
    // One slice. editorBytes (six bytes) receives the last frame's bytes outside the test
    // patterns.
    void Render(const CombinerBuffers& buffers, uint32_t frames, uint8_t* editorBytes);

    const QndlTidelockGlobals::FilterCoefficients<kCombinerFilterOrder>* FilterCoefficients() const {
        return &m_coefficients;
    }

private:
    void RenderTest(const CombinerBuffers& buffers, uint32_t frames);

    CvModule m_module;
    int m_channels;
    float m_cutoff;
    CombinerSettings m_settings;
    QndlTidelockGlobals::FilterCoefficients<kCombinerFilterOrder> m_coefficients;
    QndlTidelockGlobals::ChebyshevEvaluator<kCombinerFilterOrder> m_filters[kCombinerMaxChannels];
    DunnetEncoder m_dunnet;
    FenrowEncoder m_fenrow;
    DunnetTestPattern m_dunnetTest;
    FenrowTestPattern m_fenrowTest;
};

} // namespace QndlTidelockExpander
