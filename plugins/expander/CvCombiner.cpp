#include "plugins/expander/CvCombiner.h"

#include "plugins/dsp/FiniteSample.h"
#include "plugins/expander/CvCode.h"
#include "plugins/expander/FrameWriter.h"

namespace QndlTidelockExpander {

namespace {

// A non-finite input reads as 0, as in the evaluator itself; a finite one far beyond full scale,
// where the code saturates either way, is limited so that its ringing dies away quickly.
inline float FilterInput(float x) {
    constexpr float kLimit = 65536.0f;
    const float finite = FiniteOrZero(x);
    return finite > kLimit ? kLimit : finite < -kLimit ? -kLimit : finite;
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
    for (auto& filter : m_filters) {
        filter.coefficients = &m_coefficients;
        filter.Clear();
    }
    for (bool& on : m_settings.filterOn)
        on = false;
}

void CvCombiner::Configure(const CombinerSettings& settings) {
    for (int c = 0; c < m_channels; ++c)
        if (settings.filterOn[c] && !m_settings.filterOn[c])
            m_filters[c].Clear();
    m_settings = settings;
    if (m_settings.targetSlot < 0 || m_settings.targetSlot >= kFrameBytes)
        m_settings.targetSlot = 0;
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
    for (uint32_t i = 0; i < frames; ++i) {
        int32_t codes[kCombinerMaxChannels];
        for (int c = 0; c < m_channels; ++c) {
            float x = buffers.cv[c][i];
            // Every sample, whether or not this channel is sent now.
            if (s.filterOn[c])
                x = m_filters[c].Eval(FilterInput(x));
            codes[c] = CvCode(x, s.offsets[c]);
        }
        uint8_t bytes[kFrameBytes] = {};
        bytes[s.targetSlot] = dunnet ? m_dunnet.Next(codes) : m_fenrow.Next(codes);
        const float thruLeft = buffers.thruLeft[i];
        const float thruRight = buffers.thruRight[i];
        written = WriteFrame(PackFrame(s.layout, bytes), thruLeft, thruRight, buffers.thruGain, s.scale,
                             buffers.outLeft[i], buffers.outRight[i]);
    }
    if (frames > 0 && editorBytes)
        EditorBytes(s.layout, written, editorBytes);
}

} // namespace QndlTidelockExpander
