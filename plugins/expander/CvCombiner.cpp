#include "plugins/expander/CvCombiner.h"

#include "plugins/expander/CvCode.h"
#include "plugins/expander/FrameBlockWriter.h"
#include "plugins/expander/FrameWriter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace QndlTidelockExpander {

namespace {

constexpr float kFilterInputLimit = 65536.0f;
constexpr int kLanes = kCombinerMaxChannels; // lanes of the filter bank: one per channel at most
const float kSilentChunk[kCombinerChunk] = {};

// A non-finite input reads as 0, as in the evaluator itself; a finite one far beyond full scale,
// where the code saturates either way, is limited so that its ringing dies away quickly.
inline float FilterInput(float x) {
    const float finite = std::isfinite(x) ? x : 0.0f;
    return finite > kFilterInputLimit ? kFilterInputLimit : finite < -kFilterInputLimit ? -kFilterInputLimit : finite;
}

#if defined(__SSE2__)
// FilterInput of four samples: a non-finite one masked to +0, then minps(limit, x), which is
// limit < x ? limit : x, and maxps(-limit, x), which is -limit > x ? -limit : x.
inline __m128 FilterInputs(__m128 x) {
    const __m128 magnitude = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 finite = _mm_cmple_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::max()));
    const __m128 limited = _mm_min_ps(_mm_set1_ps(kFilterInputLimit), _mm_and_ps(x, finite));
    return _mm_max_ps(_mm_set1_ps(-kFilterInputLimit), limited);
}
#endif

// The filter inputs of a pair of lanes for count samples of channels a and b: in[i * kLanes] and
// in[i * kLanes + 1], in double precision.
void FillFilterPair(const float* a, const float* b, double* in, uint32_t count) {
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128 fromA = FilterInputs(_mm_loadu_ps(a + i));
        const __m128 fromB = FilterInputs(_mm_loadu_ps(b + i));
        const __m128 first = _mm_unpacklo_ps(fromA, fromB);  // a0 b0 a1 b1
        const __m128 second = _mm_unpackhi_ps(fromA, fromB); // a2 b2 a3 b3
        _mm_store_pd(in + i * kLanes, _mm_cvtps_pd(first));
        _mm_store_pd(in + (i + 1) * kLanes, _mm_cvtps_pd(_mm_movehl_ps(first, first)));
        _mm_store_pd(in + (i + 2) * kLanes, _mm_cvtps_pd(second));
        _mm_store_pd(in + (i + 3) * kLanes, _mm_cvtps_pd(_mm_movehl_ps(second, second)));
    }
#endif
    for (; i < count; ++i) {
        in[i * kLanes] = FilterInput(a[i]);
        in[i * kLanes + 1] = FilterInput(b[i]);
    }
}

// Whether every value in rows 0 .. count - 1 (kLanes floats each) carries the bits expected[l]
// of its lane l, for the lanes whose bit is set in lanes. The first row alone first, then eight
// rows at a time, so that a moving lane ends the look soon.
bool LanesHold(const float* rows, const uint32_t expected[kLanes], uint32_t lanes, uint32_t count) {
    uint32_t mask[kLanes];
    for (int l = 0; l < kLanes; ++l)
        mask[l] = lanes & (1u << l) ? 0xFFFFFFFFu : 0u;
    for (int l = 0; l < kLanes; ++l) {
        uint32_t bits;
        std::memcpy(&bits, rows + l, sizeof bits);
        if (((bits ^ expected[l]) & mask[l]) != 0)
            return false;
    }
#if defined(__SSE2__)
    const __m128i expectedLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(expected));
    const __m128i expectedHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(expected + 4));
    const __m128i maskLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
    const __m128i maskHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + 4));
    const auto strays = [&](uint32_t first, uint32_t end) {
        __m128i low = _mm_setzero_si128();
        __m128i high = _mm_setzero_si128();
        for (uint32_t i = first; i < end; ++i) {
            low = _mm_or_si128(low, _mm_xor_si128(_mm_castps_si128(_mm_load_ps(rows + i * kLanes)), expectedLow));
            high =
                _mm_or_si128(high, _mm_xor_si128(_mm_castps_si128(_mm_load_ps(rows + i * kLanes + 4)), expectedHigh));
        }
        const __m128i strayed = _mm_or_si128(_mm_and_si128(low, maskLow), _mm_and_si128(high, maskHigh));
        return _mm_movemask_epi8(_mm_cmpeq_epi32(strayed, _mm_setzero_si128())) != 0xFFFF;
    };
    uint32_t first = 1;
    for (; first + 8 <= count; first += 8)
        if (strays(first, first + 8))
            return false;
    return first >= count || !strays(first, count);
#else
    for (uint32_t i = 1; i < count; ++i)
        for (int l = 0; l < kLanes; ++l) {
            uint32_t bits;
            std::memcpy(&bits, rows + i * kLanes + l, sizeof bits);
            if (((bits ^ expected[l]) & mask[l]) != 0)
                return false;
        }
    return true;
#endif
}

// Whether x[0 .. count - 1] all carry the bits expected; sixteen samples at a time.
bool Holds(const float* x, uint32_t expected, uint32_t count) {
    for (uint32_t first = 0; first < count; first += 16) {
        const uint32_t end = count - first < 16 ? count : first + 16;
        uint32_t strayed = 0;
        for (uint32_t i = first; i < end; ++i) {
            uint32_t bits;
            std::memcpy(&bits, x + i, sizeof bits);
            strayed |= bits ^ expected;
        }
        if (strayed != 0)
            return false;
    }
    return true;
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
    for (int& channel : m_laneChannel)
        channel = -1;
    m_filterPairs = 0;
    ConvertLastSamples();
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
    ConvertLastSamples();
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
    for (int& channel : m_laneChannel)
        channel = -1;
    for (int c = 0; c < m_channels; ++c)
        if (m_lane[c] >= 0)
            m_laneChannel[m_lane[c]] = c;
}

bool CvCombiner::AllSteady(const CombinerBuffers& buffers, uint32_t start, uint32_t count) const {
    for (int c = 0; c < m_channels; ++c)
        if (m_lane[c] < 0 && !Holds(buffers.cv[c] + start, m_convertedBits[c], count))
            return false;
    if (m_filterPairs == 0)
        return true;
    uint32_t expected[kLanes] = {};
    uint32_t lanes = 0;
    for (int l = 0; l < 2 * m_filterPairs; ++l)
        if (m_laneChannel[l] >= 0) {
            expected[l] = m_convertedBits[m_laneChannel[l]];
            lanes |= 1u << l;
        }
    return LanesHold(m_filterOut, expected, lanes, count);
}

void CvCombiner::ConvertLastSamples() {
    for (int c = 0; c < kCombinerMaxChannels; ++c) {
        float x;
        std::memcpy(&x, &m_convertedBits[c], sizeof x);
        m_convertedCode[c] = CvCode(x, m_settings.offsets[c]);
    }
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
FrameWords CvCombiner::RenderChunk(Encoder& encoder, const CombinerBuffers& buffers, uint32_t start, uint32_t count) {
    const CombinerSettings& s = m_settings;
    // Every sample of every filtered channel, whether or not the channel is sent now.
    if (m_filterPairs > 0) {
        // A lane beside the last filtered channel reads silence.
        for (int p = 0; p < m_filterPairs; ++p) {
            const int a = m_laneChannel[2 * p];
            const int b = m_laneChannel[2 * p + 1];
            FillFilterPair(a >= 0 ? buffers.cv[a] + start : kSilentChunk, b >= 0 ? buffers.cv[b] + start : kSilentChunk,
                           m_filterIn + 2 * p, count);
        }
        m_filters.Run(m_filterIn, m_filterOut, count, m_filterPairs);
    }
    // Where each channel's samples are: its filter's outputs or its input.
    const float* source[kCombinerMaxChannels];
    uint32_t stride[kCombinerMaxChannels];
    for (int c = 0; c < m_channels; ++c) {
        const int lane = m_lane[c];
        source[c] = lane >= 0 ? m_filterOut + lane : buffers.cv[c] + start;
        stride[c] = lane >= 0 ? kLanes : 1;
    }
    // The stream's bytes, placed in the frame's words. While no channel changes, the adaptive
    // stream looks at every one at each message start: when every channel holds its last
    // converted sample through the chunk, the codes are known. Otherwise only the codes the stream
    // reads are converted, and a sample the same as the channel's last converted one keeps its code.
    alignas(16) int32_t ownLeft[kCombinerChunk];
    alignas(16) int32_t ownRight[kCombinerChunk];
    const auto place = [&](uint32_t i, uint8_t byte) {
        ownLeft[i] = m_placed[byte].left;
        ownRight[i] = m_placed[byte].right;
    };
    bool held = false;
    if constexpr (std::is_same_v<Encoder, FenrowEncoder>) {
        held = s.adaptive && AllSteady(buffers, start, count);
        if (held)
            encoder.NextHeld(m_convertedCode, place, count);
    }
    if (!held)
        encoder.NextBlock(
            [&](uint32_t i, int c) {
                const float x = source[c][i * stride[c]];
                uint32_t bits;
                std::memcpy(&bits, &x, sizeof bits);
                if (bits != m_convertedBits[c]) {
                    m_convertedBits[c] = bits;
                    m_convertedCode[c] = CvCode(x, s.offsets[c]);
                }
                return m_convertedCode[c];
            },
            place, count);
    // Every input sample of the chunk is read before the first output is written: a host may
    // hand the same buffer as an input and an output.
    const float* thruLeft = buffers.thruLeft + start;
    const float* thruRight = buffers.thruRight + start;
    alignas(16) float frameLeft[kCombinerChunk];
    alignas(16) float frameRight[kCombinerChunk];
    WriteFrames(ownLeft, ownRight, thruLeft, thruRight, buffers.thruGain, s.scale, frameLeft, frameRight, count);
    const uint32_t last = count - 1;
    const FrameWords written{ownLeft[last] | ThruWord(thruLeft[last] * buffers.thruGain, s.scale),
                             ownRight[last] | ThruWord(thruRight[last] * buffers.thruGain, s.scale)};
    std::memcpy(buffers.outLeft + start, frameLeft, count * sizeof(float));
    std::memcpy(buffers.outRight + start, frameRight, count * sizeof(float));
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
