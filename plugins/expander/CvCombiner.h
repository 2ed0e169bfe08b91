#pragma once
// The signal path of the Dunnet and Fenrow combiners: CV channels, optionally low-pass filtered,
// become the module's byte stream in one data byte of an expander frame, with a second frame
// chained in through the thru pair.
#include "plugins/dsp/IirEvaluatorBank.h"
#include "plugins/expander/CvTestPattern.h"
#include "plugins/expander/DunnetEncoder.h"
#include "plugins/expander/ExpanderFrame.h"
#include "plugins/expander/FenrowEncoder.h"

#include <cstdint>

namespace QndlTidelockExpander {

enum class CvModule : int { kDunnet = 0, kFenrow = 1 };

constexpr int kCombinerMaxChannels = 8;
constexpr int kCombinerFilterOrder = 5;
constexpr float kCombinerFilterRipple = -1.0f; // dB
constexpr float kDunnetCutoff = 1.0f / 22.4f;  // fraction of the sample rate
constexpr float kFenrowCutoff = 1.0f / 24.0f;
constexpr uint32_t kCombinerChunk = 64; // samples filtered ahead of the encoder at a time

// Block-rate settings, from the plug-in's parameters.
struct CombinerSettings {
    bool filterOn[kCombinerMaxChannels] = {};
    int32_t offsets[kCombinerMaxChannels] = {}; // codes, from OffsetCodes
    bool smuxProof = false;
    bool adaptive = true; // Fenrow only
    FrameLayout layout = FrameLayout::kHalvard;
    int targetSlot = 0;       // data byte 0..5 ("Target Channel" - 1)
    float scale = 8388608.0f; // category scale
    int testSignal = 0;       // 0 off, else the test pattern
};

// One slice's buffers; a CV channel with no input reads silence.
struct CombinerBuffers {
    const float* cv[kCombinerMaxChannels] = {};
    const float* thruLeft = nullptr;
    const float* thruRight = nullptr;
    float thruGain = 0.0f; // 1 with thru on, 0 off
    float* outLeft = nullptr;
    float* outRight = nullptr;
};

// Works through a slice kCombinerChunk samples at a time: the filters of every filtered channel,
// then the stream, then the frames. Audio thread.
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
    // The filter inputs are limited to +-65536, the outputs stay far inside the float range.
    using FilterBank = QndlTidelockGlobals::IirEvaluatorBank<kCombinerFilterOrder, kCombinerMaxChannels, false>;

    void RenderTest(const CombinerBuffers& buffers, uint32_t frames);
    // Whether every channel's samples start .. start + count - 1 (its filter's outputs in this
    // chunk, or its input) have the bits of its last converted one.
    bool AllSteady(const CombinerBuffers& buffers, uint32_t start, uint32_t count) const;
    // The codes of the last converted samples again, under the current offsets.
    void ConvertLastSamples();
    // The frame words of every byte value in the target slot of the layout.
    void PlaceBytes(FrameLayout layout, int slot);
    // Lanes for the filtered channels of filterOn; a filter that stays on keeps its state, one
    // switched on starts cleared.
    void AssignLanes(const bool filterOn[kCombinerMaxChannels]);
    // Samples start .. start + count of one slice (count <= kCombinerChunk); the words last written.
    template <class Encoder>
    FrameWords RenderChunk(Encoder& encoder, const CombinerBuffers& buffers, uint32_t start, uint32_t count);

    CvModule m_module;
    int m_channels;
    float m_cutoff;
    CombinerSettings m_settings;
    QndlTidelockGlobals::FilterCoefficients<kCombinerFilterOrder> m_coefficients;
    // The filtered channels in channel order take lanes 0, 1, ...; a lane beside the last one in
    // its pair runs too, on silence.
    FilterBank m_filters;
    int m_lane[kCombinerMaxChannels] = {};      // lane of each channel, -1 unfiltered
    int m_laneChannel[FilterBank::kLanes] = {}; // channel of each lane, -1 none
    int m_filterPairs = 0;                      // pairs of lanes in use
    // One chunk of filter inputs and outputs, lane after lane (sample i of lane l at i * kLanes + l).
    alignas(16) double m_filterIn[kCombinerChunk * FilterBank::kLanes] = {};
    alignas(16) float m_filterOut[kCombinerChunk * FilterBank::kLanes] = {};
    // Each channel's last converted sample (its bits) and code: always CvCode of the one under
    // the current offset.
    uint32_t m_convertedBits[kCombinerMaxChannels] = {};
    int32_t m_convertedCode[kCombinerMaxChannels] = {};
    FrameWords m_placed[256]; // PackFrame of each byte value alone in the target slot
    FrameLayout m_placedLayout = FrameLayout::kHalvard;
    int m_placedSlot = -1;
    DunnetEncoder m_dunnet;
    FenrowEncoder m_fenrow;
    DunnetTestPattern m_dunnetTest;
    FenrowTestPattern m_fenrowTest;
};

} // namespace QndlTidelockExpander
