#include "plugins/expander/CvCombiner.h"

#include "plugins/expander/CvCode.h"
#include "plugins/expander/FrameBlockWriter.h"
#include "plugins/expander/FrameWriter.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace QndlTidelockExpander {

namespace {

// A non-finite input reads as 0, as in the evaluator itself; a finite one far beyond full scale,
// where the code saturates either way, is limited so that its ringing dies away quickly. Three
// selects one after the other, so that a chunk of them becomes vector code.
inline float FilterInput(float x) {
    constexpr float kLimit = 65536.0f;
    const float finite = std::fabs(x) <= std::numeric_limits<float>::max() ? x : 0.0f;
    const float high = finite > kLimit ? kLimit : finite;
    return high < -kLimit ? -kLimit : high;
}

} // namespace

CvCombiner::CvCombiner(CvModule module)
: m_module(module), m_channels(module == CvModule::kDunnet ? DunnetEncoder::kChannels : FenrowEncoder::kChannels),
  m_cutoff(module == CvModule::kDunnet ? kDunnetCutoff : kFenrowCutoff) {
    Reset();
}

void CvCombiner::Reset() {
    m_dunnet.Reset();
    m_fenrow.Reset(FenrowEncoder::kCombinerFreshSlices);
    m_dunnetTest.Reset();
    m_fenrowTest.Reset();
    m_coefficients = {};
    m_coefficients.Design(kCombinerFilterRipple, m_cutoff);
    m_filters.coefficients = &m_coefficients;
    m_filters.Clear();
    for (bool& on : m_settings.filterOn)
        on = false;
    for (int& lane : m_lane)
        lane = -1;
    m_filterPairs = 0;
    PlaceBytes(m_settings.layout, m_settings.targetSlot);
}

void CvCombiner::Configure(const CombinerSettings& settings) {
    bool lanesChange = false;
    for (int c = 0; c < m_channels; ++c)
        lanesChange = lanesChange || settings.filterOn[c] != m_settings.filterOn[c];
    if (lanesChange)
        AssignLanes(settings.filterOn);
    m_settings = settings;
    if (m_settings.targetSlot < 0 || m_settings.targetSlot >= kFrameBytes)
        m_settings.targetSlot = 0;
    if (m_settings.layout != m_placedLayout || m_settings.targetSlot != m_placedSlot)
        PlaceBytes(m_settings.layout, m_settings.targetSlot);
}

void CvCombiner::AssignLanes(const bool filterOn[kCombinerMaxChannels]) {
    int from[FilterBank::kLanes];
    for (int& lane : from)
        lane = -1;
    int lanes = 0;
    for (int c = 0; c < m_channels; ++c) {
        if (!filterOn[c]) {
            m_lane[c] = -1;
            continue;
        }
        // Still on: its state moves along; switched on: it had no lane, so its state is cleared.
        from[lanes] = m_lane[c];
        m_lane[c] = lanes++;
    }
    m_filters.Remap(from);
    m_filterPairs = (lanes + 1) / 2;
    // A lane beside the last filtered channel reads zeros.
    for (int lane = lanes; lane < FilterBank::kLanes; ++lane)
        for (uint32_t i = 0; i < kCombinerChunk; ++i)
            m_filterIn[lane * kCombinerChunk + i] = 0.0f;
}

void CvCombiner::PlaceBytes(FrameLayout layout, int slot) {
    uint8_t bytes[kFrameBytes] = {};
    for (int value = 0; value < 256; ++value) {
        bytes[slot] = static_cast<uint8_t>(value);
        m_placed[value] = PackFrame(layout, bytes);
    }
    m_placedLayout = layout;
    m_placedSlot = slot;
}

void CvCombiner::RenderTest(const CombinerBuffers& buffers, uint32_t frames) {
    const CombinerSettings& s = m_settings;
    const bool dunnet = m_module == CvModule::kDunnet;
    for (uint32_t i = 0; i < frames; ++i) {
        uint8_t bytes[kFrameBytes] = {};
        bytes[s.targetSlot] = dunnet ? m_dunnetTest.Next(s.testSignal) : m_fenrowTest.Next(s.testSignal);
        const FrameWords words = PackFrame(s.layout, bytes);
        buffers.outLeft[i] = WordToSample(words.left, s.scale);
        buffers.outRight[i] = WordToSample(words.right, s.scale);
    }
}

template <class Encoder>
FrameWords CvCombiner::RenderChunk(Encoder& encoder, const CombinerBuffers& buffers, uint32_t start,
                                   uint32_t count) {
    const CombinerSettings& s = m_settings;
    constexpr int kLanes = FilterBank::kLanes;
    // Every sample of every filtered channel, whether or not the channel is sent now.
    if (m_filterPairs > 0) {
        for (int c = 0; c < m_channels; ++c) {
            const int lane = m_lane[c];
            if (lane < 0)
                continue;
            const float* x = buffers.cv[c] + start;
            float* in = m_filterIn + lane * kCombinerChunk;
            for (uint32_t i = 0; i < count; ++i)
                in[i] = FilterInput(x[i]);
        }
        m_filters.Run(m_filterIn, kCombinerChunk, m_filterOut, count, m_filterPairs);
    }
    // Where each channel's samples are: its filter's outputs or its input.
    const float* source[kCombinerMaxChannels];
    uint32_t stride[kCombinerMaxChannels];
    for (int c = 0; c < m_channels; ++c) {
        const int lane = m_lane[c];
        source[c] = lane >= 0 ? m_filterOut + lane : buffers.cv[c] + start;
        stride[c] = lane >= 0 ? kLanes : 1;
    }
    // The stream's bytes, placed in the frame; only the codes the stream reads in a sample are
    // converted.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t byte =
            encoder.NextFrom([&](int c) { return CvCode(source[c][i * stride[c]], s.offsets[c]); });
        m_ownLeft[i] = m_placed[byte].left;
        m_ownRight[i] = m_placed[byte].right;
    }
    // Every input sample of the chunk is read before the first output is written: a host may
    // hand the same buffer as an input and an output.
    const float* thruLeft = buffers.thruLeft + start;
    const float* thruRight = buffers.thruRight + start;
    WriteFrames(m_ownLeft, m_ownRight, thruLeft, thruRight, buffers.thruGain, s.scale, m_frameLeft, m_frameRight,
                count);
    const uint32_t last = count - 1;
    const FrameWords written{m_ownLeft[last] | ThruWord(thruLeft[last] * buffers.thruGain, s.scale),
                             m_ownRight[last] | ThruWord(thruRight[last] * buffers.thruGain, s.scale)};
    std::memcpy(buffers.outLeft + start, m_frameLeft, count * sizeof(float));
    std::memcpy(buffers.outRight + start, m_frameRight, count * sizeof(float));
    return written;
}

void CvCombiner::Render(const CombinerBuffers& buffers, uint32_t frames, uint8_t* editorBytes) {
    const CombinerSettings& s = m_settings;
    if (s.testSignal != 0) {
        RenderTest(buffers, frames);
        return;
    }
    const bool dunnet = m_module == CvModule::kDunnet;
    if (dunnet)
        m_dunnet.BeginSlice(DunnetSettings{s.smuxProof});
    else
        m_fenrow.BeginSlice(FenrowSettings{s.smuxProof, s.adaptive});

    FrameWords written;
    for (uint32_t start = 0; start < frames; start += kCombinerChunk) {
        const uint32_t count = frames - start < kCombinerChunk ? frames - start : kCombinerChunk;
        written = dunnet ? RenderChunk(m_dunnet, buffers, start, count) : RenderChunk(m_fenrow, buffers, start, count);
    }
    if (frames > 0 && editorBytes)
        EditorBytes(s.layout, written, editorBytes);
}

} // namespace QndlTidelockExpander
