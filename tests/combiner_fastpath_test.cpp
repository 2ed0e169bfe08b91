// The combiners' fast path against the plain per-channel form, bit for bit: the evaluator bank
// against one IirEvaluator per channel, the block frame writer against WriteFrame, and the whole
// combiner against a reference that filters each channel with its own evaluator, converts every
// channel's code every sample and hands a plain stream encoder the codes array.
#include "plugins/dsp/IirEvaluatorBank.h"
#include "plugins/expander/CvCode.h"
#include "plugins/expander/CvCombiner.h"
#include "plugins/expander/FrameBlockWriter.h"
#include "plugins/expander/FrameWriter.h"
#include "runtime/base/ScopedFlushToZero.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace QndlTidelockExpander;
using QndlTidelockGlobals::FilterCoefficients;
using QndlTidelockGlobals::IirEvaluator;
using QndlTidelockGlobals::IirEvaluatorBank;

namespace {

// Takes the bit pattern so that results compare exactly: 0.0f and -0.0f differ here (0 against
// 0x80000000) although == calls them equal, and a NaN matches a NaN of the same bits, which ==
// would refuse. The memcpy reads the representation without breaking the aliasing rules.
uint32_t Bits(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The inverse of Bits. It accepts every 32-bit pattern, so random integers can stand in for
// subnormals, infinities and NaNs as well as ordinary numbers.
float FromBits(uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Floating-point modes the paths run in: as a test starts, and as process sets it around a block.
enum class FpMode { kDefault, kFlushToZero };

// Runs f with the mode set.
template <class F>
void InMode(FpMode mode, F&& f) {
    // The guard restores the mode when it leaves scope, so f has to run inside this block; a
    // result that depends on the mode must be computed within f.
    if (mode == FpMode::kFlushToZero) {
        const QN::ScopedFlushToZero flush;
        f();
    } else {
        f();
    }
}

// The Dunnet and Fenrow streams in their plain form: every channel's code handed over in an array
// every sample.
class PlainDunnetStream {
public:
    void Reset() {
        m_phase = 0;
        m_latched = 0;
    }
    // The phase counts half steps: with SMUX proofing it moves by 1 and each byte goes out twice,
    // otherwise by 2 and each goes out once. The phase carries on from the slice before, so a
    // slice may start in the middle of a channel.
    void BeginSlice(bool smuxProof) {
        m_step = smuxProof ? 1 : 2;
        // A slice with SMUX proofing can end on an odd phase. Stepping by 2 from there would stay
        // odd, and the test for (m_phase & 3) == 0 in Next would not succeed again, leaving the
        // latched code stale. Phase 5 therefore goes back to 4.
        if (!smuxProof)
            m_phase &= ~1;
    }
    uint8_t Next(const int32_t codes[DunnetEncoder::kChannels]) {
        // Bits 2 and 3 of the phase are the channel, bit 1 chooses the byte and bit 0 is the
        // repeat. Stepping by 2 from 0 gives phases 0, 2, 4, 6: both bytes of channel 0, then both
        // of channel 1. The code is latched only at the start of a channel, so its two bytes
        // belong to one value even if the input changes between them.
        const int channel = (m_phase >> 2) & 3;
        if ((m_phase & 3) == 0)
            m_latched = codes[channel];
        const uint8_t byte = (m_phase & 2) == 0 ? DunnetByte1(m_latched) : DunnetByte2(channel, m_latched);
        // Sixteen half steps cover four channels, so a full round takes 8 samples, or 16 with SMUX
        // proofing.
        m_phase = (m_phase + m_step) & 15;
        return byte;
    }

private:
    int32_t m_phase = 0;
    int32_t m_latched = 0;
    int32_t m_step = 2;
};

class PlainFenrowStream {
public:
    // After a reset the last-sent codes count as unknown, and the counter keeps BeginSlice
    // forgetting them for the first kCombinerFreshSlices slices as well.
    void Reset() {
        m_phase = 0;
        m_code = 0;
        for (int32_t& code : m_lastSent)
            code = FenrowEncoder::kNeverSent;
        m_freshSlices = FenrowEncoder::kCombinerFreshSlices;
    }
    void BeginSlice(bool smuxProof, bool adaptive) {
        // Forgetting the last-sent codes makes the adaptive search see each channel as changed, as
        // long as its code is not kNeverSent itself. The count goes down once per slice whatever
        // its length, so an empty slice uses one up too.
        if (m_freshSlices > 0) {
            --m_freshSlices;
            for (int32_t& code : m_lastSent)
                code = FenrowEncoder::kNeverSent;
        }
        m_step = smuxProof ? 1 : 2;
        m_adaptive = adaptive;
        if (!smuxProof)
            m_phase &= ~1;
    }
    uint8_t Next(const int32_t codes[FenrowEncoder::kChannels]) {
        // Bits 3 to 5 of the phase are the channel, bits 1 and 2 the byte of the three-byte
        // message, bit 0 the repeat. A new code is chosen only at the very start of a message, not
        // on the repeat of its first byte (phase 1), so all three bytes carry the same code.
        const int k = (m_phase >> 1) & 3;
        if (k == 0 && (m_phase & 7) == 0)
            Choose(codes);
        // Read after Choose, which may have moved the phase on to another channel.
        const int channel = (m_phase >> 3) & 7;
        const uint8_t byte =
            k == 0 ? FenrowByte1(m_code) : k == 1 ? FenrowByte2(m_code) : FenrowByte3(channel, m_code);
        // A message uses six of its eight half steps, so 6 is skipped. Stepping by 2 the phase
        // runs 0, 2, 4 and then 8; at the last channel 60 leads to 62, is pushed to 64 and wraps
        // to 0.
        int32_t next = m_phase + m_step;
        if ((next & 7) == 6)
            next += 2;
        m_phase = next & 63;
        return byte;
    }

private:
    // Picks the code for the message about to start and, in adaptive mode, moves the phase to the
    // channel it belongs to. The moves are multiples of 8, so the position within the message
    // stays at its start.
    void Choose(const int32_t codes[FenrowEncoder::kChannels]) {
        const int c = (m_phase >> 3) & 7;
        if (!m_adaptive) {
            m_code = codes[c];
            m_lastSent[c] = m_code;
            return;
        }
        // Searches from the channel whose turn it is, for the first code that differs from what
        // was last sent. With the phase at 16 (channel 2), channels 2 and 3 unchanged and 4
        // changed, passed is 2 and the phase becomes 32, which is channel 4. The phase may exceed
        // 63 here; the masks in Next bring it back into range.
        for (int passed = 0; passed < FenrowEncoder::kChannels; ++passed) {
            const int j = (c + passed) & 7;
            if (codes[j] != m_lastSent[j]) {
                m_lastSent[j] = codes[j];
                m_code = codes[j];
                m_phase += 8 * passed;
                return;
            }
        }
        // No channel changed, so the one before the current turn is sent again. Moving 56 on is
        // the same as 8 back modulo 64: at channel 3 this repeats channel 2, and the next message
        // starts its search at channel 3 again. Its last-sent code already equals this one and
        // needs no update.
        m_code = codes[(c + 7) & 7];
        m_phase += 56;
    }

    int32_t m_phase = 0;
    int32_t m_code = 0;
    int32_t m_lastSent[FenrowEncoder::kChannels] = {};
    int32_t m_freshSlices = 0;
    int32_t m_step = 2;
    bool m_adaptive = true;
};

// The combiner's signal path exactly as defined, one sample at a time, one evaluator per channel.
class ReferenceCombiner {
public:
    // The module fixes the channel count and the filter cutoff for the object's lifetime; Reset
    // then designs the filters, so it has to run after m_cutoff is set.
    explicit ReferenceCombiner(CvModule module)
    : m_module(module), m_channels(module == CvModule::kDunnet ? DunnetEncoder::kChannels : FenrowEncoder::kChannels),
      m_cutoff(module == CvModule::kDunnet ? kDunnetCutoff : kFenrowCutoff) {
        Reset();
    }

    // Returns streams, test patterns and filters to their start. Of the settings only the filter
    // switches are turned off; the others stay until the next Configure replaces them.
    void Reset() {
        m_dunnet.Reset();
        m_fenrow.Reset();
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

    // Must be called before Render whenever the settings change. A filter that goes from off to on
    // starts from a cleared state, not from the samples it saw before it was switched off, and
    // that needs the old switches, so the comparison comes before the assignment.
    void Configure(const CombinerSettings& settings) {
        for (int c = 0; c < m_channels; ++c)
            if (settings.filterOn[c] && !m_settings.filterOn[c])
                m_filters[c].Clear();
        m_settings = settings;
        // The slot indexes an array of kFrameBytes in Render, so one outside it, such as -1, is
        // replaced by 0.
        if (m_settings.targetSlot < 0 || m_settings.targetSlot >= kFrameBytes)
            m_settings.targetSlot = 0;
    }

    void Render(const CombinerBuffers& buffers, uint32_t frames, uint8_t* editorBytes) {
        const CombinerSettings& s = m_settings;
        const bool dunnet = m_module == CvModule::kDunnet;
        // A test pattern takes the place of the whole path: CV and thru inputs are not read,
        // filters and streams keep their state unmoved, and the editor bytes stay as the caller
        // left them.
        if (s.testSignal != 0) {
            for (uint32_t i = 0; i < frames; ++i) {
                uint8_t bytes[kFrameBytes] = {};
                bytes[s.targetSlot] = dunnet ? m_dunnetTest.Next(s.testSignal) : m_fenrowTest.Next(s.testSignal);
                const FrameWords words = PackFrame(s.layout, bytes);
                buffers.outLeft[i] = WordToSample(words.left, s.scale);
                buffers.outRight[i] = WordToSample(words.right, s.scale);
            }
            return;
        }
        // Once per call, also for zero frames, because beginning a slice changes stream state.
        if (dunnet)
            m_dunnet.BeginSlice(s.smuxProof);
        else
            m_fenrow.BeginSlice(s.smuxProof, s.adaptive);
        FrameWords written;
        for (uint32_t i = 0; i < frames; ++i) {
            // All channels are filtered and converted at every sample, even though a stream reads
            // at most a few of the codes. A filter's state depends on its whole input, so it has
            // to run on while its channel is not being sent.
            int32_t codes[kCombinerMaxChannels];
            for (int c = 0; c < m_channels; ++c) {
                float x = buffers.cv[c][i];
                if (s.filterOn[c])
                    x = m_filters[c].Eval(FilterInput(x));
                codes[c] = CvCode(x, s.offsets[c]);
            }
            // Only the target slot carries a stream byte; the other slots are zero in the
            // combiner's own frame before the thru pair is added by WriteFrame.
            uint8_t bytes[kFrameBytes] = {};
            bytes[s.targetSlot] = dunnet ? m_dunnet.Next(codes) : m_fenrow.Next(codes);
            written = WriteFrame(PackFrame(s.layout, bytes), buffers.thruLeft[i], buffers.thruRight[i],
                                 buffers.thruGain, s.scale, buffers.outLeft[i], buffers.outRight[i]);
        }
        // The editor gets the bytes of the last frame written. With no frames there is none, so
        // its array is left alone.
        if (frames > 0 && editorBytes)
            EditorBytes(s.layout, written, editorBytes);
    }

private:
    // Non-finite as 0, then limited to +-65536.
    static float FilterInput(float x) {
        // This has to come before the limit. An infinity would otherwise become 65536 instead of
        // 0, and a NaN fails both comparisons, passes through and stays in the filter's feedback
        // from then on.
        const float finite = std::isfinite(x) ? x : 0.0f;
        return finite > 65536.0f ? 65536.0f : finite < -65536.0f ? -65536.0f : finite;
    }

    CvModule m_module;
    int m_channels;
    float m_cutoff;
    CombinerSettings m_settings;
    // Every filter points at this one member, so a copy of the object would have filters that
    // still refer to the original's coefficients.
    FilterCoefficients<kCombinerFilterOrder> m_coefficients;
    IirEvaluator<kCombinerFilterOrder> m_filters[kCombinerMaxChannels];
    PlainDunnetStream m_dunnet;
    PlainFenrowStream m_fenrow;
    DunnetTestPattern m_dunnetTest;
    FenrowTestPattern m_fenrowTest;
};

// ---------------------------------------------------------------------------------------------
// Evaluator bank

// Per lane: the samples an IirEvaluator of its own gives, and where it stands when its lane is
// remapped or cleared.
TEST(IirEvaluatorBank, EveryLaneIsItsOwnEvaluator) {
    constexpr int kLanes = 8;
    constexpr uint32_t kStride = 64;
    for (FpMode mode : {FpMode::kDefault, FpMode::kFlushToZero}) {
        FilterCoefficients<5> coefficients;
        coefficients.Design(-1.0f, 1.0f / 24.0f);
        IirEvaluatorBank<5, kLanes> bank;
        bank.coefficients = &coefficients;
        bank.Clear();
        IirEvaluator<5> reference[kLanes];
        for (auto& r : reference) {
            r.coefficients = &coefficients;
            r.Clear();
        }
        TLTest::TestNoise noise(7);
        // The same samples in two layouts: in holds one lane after another for the reference, wide
        // holds one sample of all lanes after another for the bank. Lane 3 at sample 2 is in[3 *
        // 64 + 2] and wide[2 * 8 + 3].
        std::vector<float> in(kLanes * kStride);
        std::vector<double> wide(kStride * kLanes);  // the bank's inputs, sample after sample
        std::vector<float> out(kStride * kLanes);
        int wrong = 0;
        uint32_t checked = 0;
        // Runs of every length up to the stride and every pair count, so the rows' turns start
        // on either parity; lanes beyond the running pairs must keep still.
        for (int run = 0; run < 600; ++run) {
            // Every seventh run is empty, which must leave the state untouched; the others have 1
            // to 64 samples. The bank is told how many pairs of lanes to run, 0 to 4, so 3 pairs
            // drive lanes 0 to 5.
            const uint32_t frames = run % 7 == 0 ? 0 : 1 + noise.Below(kStride);
            const int pairs = static_cast<int>(noise.Below(5));
            const int kind = static_cast<int>(noise.Below(4));
            for (int lane = 0; lane < kLanes; ++lane)
                for (uint32_t i = 0; i < frames; ++i) {
                    // Noise, held levels, silence (decay towards subnormals) and full-scale steps.
                    const float level = kind == 0 ? noise.Next(1.5f)
                                        : kind == 1 ? static_cast<float>(lane) * 0.125f - 0.4f
                                        : kind == 2 ? 0.0f
                                                    : (i / 5 + static_cast<uint32_t>(lane)) % 2 ? 65536.0f : -65536.0f;
                    in[lane * kStride + i] = level;
                    wide[i * kLanes + lane] = level;
                }
            // The value -7 marks samples that were not written. Lanes from 2 * pairs on are
            // checked for it below, so a write outside the requested pairs counts as wrong.
            std::fill(out.begin(), out.end(), -7.0f);
            InMode(mode, [&] { bank.Run(wide.data(), out.data(), frames, pairs); });
            for (int lane = 0; lane < kLanes; ++lane) {
                for (uint32_t i = 0; i < frames; ++i) {
                    const float got = out[i * kLanes + lane];
                    if (lane >= 2 * pairs) {
                        wrong += Bits(got) != Bits(-7.0f);
                        continue;
                    }
                    float expected = 0.0f;
                    // Evaluated in the same mode as the bank, because flushing subnormals changes
                    // the results once a filter decays far enough. The references of lanes that
                    // did not run are not evaluated, so their state must still match below.
                    InMode(mode, [&] { expected = reference[lane].Eval(in[lane * kStride + i]); });
                    ++checked;
                    // The increment happens only on a mismatch: every one is counted, while the
                    // message is limited to the first few so that a broken path does not flood the
                    // log.
                    if (Bits(got) != Bits(expected) && wrong++ < 5)
                        ADD_FAILURE() << "run " << run << " lane " << lane << " sample " << i << ": " << got
                                      << " expected " << expected;
                }
            }
            // The double-precision state too, which a float output rarely shows a rounding of.
            for (int lane = 0; lane < kLanes; ++lane) {
                // Just the histories x and y are compared, byte for byte. All lanes are checked,
                // including those that did not run in this round.
                const IirEvaluator<5> got = bank.Lane(lane);
                const bool same = std::memcmp(got.x, reference[lane].x, sizeof got.x) == 0 &&
                                  std::memcmp(got.y, reference[lane].y, sizeof got.y) == 0;
                if (!same && wrong++ < 5)
                    ADD_FAILURE() << "run " << run << " lane " << lane << ": state differs";
            }
            // Now and then lanes trade places or restart.
            if (run % 11 == 10) {
                int from[kLanes];
                IirEvaluator<5> moved[kLanes];
                for (int lane = 0; lane < kLanes; ++lane) {
                    // The source of each lane's new state, or -1, in about a third of the cases,
                    // for a fresh start. Sources may repeat, so one lane's state can be copied
                    // into several.
                    from[lane] = noise.Below(3) == 0 ? -1 : static_cast<int>(noise.Below(kLanes));
                    moved[lane].coefficients = &coefficients;
                    // The new states are gathered first and stored afterwards. Copying straight
                    // into reference would go wrong for a swap: with from = {1, 0}, lane 0 would
                    // be overwritten before lane 1 could read it.
                    if (from[lane] >= 0)
                        moved[lane] = reference[from[lane]];
                }
                bank.Remap(from);
                for (int lane = 0; lane < kLanes; ++lane)
                    reference[lane] = moved[lane];
            }
            // Clearing a single lane must not disturb the others, which the state comparison of
            // the next run shows. The periods 11 and 13 share no factor, so remaps and clears fall
            // at varying distances.
            if (run % 13 == 12) {
                const int lane = static_cast<int>(noise.Below(kLanes));
                bank.ClearLane(lane);
                reference[lane].Clear();
            }
        }
        EXPECT_EQ(wrong, 0);
        // Keeps the test from passing without having compared much. About 514 runs of some 32
        // samples on 4 lanes on average give roughly 67000 comparisons.
        EXPECT_GT(checked, 50000u);
    }
}

// The combiners' bank leaves out the limit before the float conversion: their filter inputs are at
// most 65536 in magnitude. Driven at that limit with the signs that add up most (those of the
// impulse response, reversed), the outputs stay many orders below the largest float, and equal
// the limited evaluator's.
TEST(IirEvaluatorBank, CombinerFiltersStayFarInsideTheFloatRange) {
    constexpr int kLanes = 8;
    constexpr uint32_t kLength = 4096;
    for (float cutoff : {kDunnetCutoff, kFenrowCutoff}) {
        FilterCoefficients<kCombinerFilterOrder> coefficients;
        coefficients.Design(kCombinerFilterRipple, cutoff);
        IirEvaluator<kCombinerFilterOrder> impulse;
        impulse.coefficients = &coefficients;
        std::vector<float> response(kLength);
        for (uint32_t i = 0; i < kLength; ++i)
            response[i] = impulse.Eval(i == 0 ? 1.0f : 0.0f);
        // The sum of the response's magnitudes times the largest input bounds what the filter can
        // put out, rounding aside, over the length measured.
        double sum = 0.0;
        for (float h : response)
            sum += std::fabs(h);
        EXPECT_LT(65536.0 * sum, 1e7) << cutoff;

        IirEvaluatorBank<kCombinerFilterOrder, kLanes, false> bank;
        bank.coefficients = &coefficients;
        IirEvaluator<kCombinerFilterOrder> reference;
        reference.coefficients = &coefficients;
        std::vector<double> in(kLength * kLanes);
        std::vector<float> out(kLength * kLanes);
        // At the last sample, input L - 1 - k meets response h[k], and this sign pattern makes
        // each product positive. The output there reaches 65536 times the sum of |h|, the bound
        // checked above. Every lane gets the same input, so comparing lane 0 is enough for the
        // values.
        for (uint32_t i = 0; i < kLength; ++i)
            for (int lane = 0; lane < kLanes; ++lane)
                in[i * kLanes + lane] = response[kLength - 1 - i] < 0.0f ? -65536.0 : 65536.0;
        bank.Run(in.data(), out.data(), kLength, kLanes / 2);
        float peak = 0.0f;
        int wrong = 0;
        for (uint32_t i = 0; i < kLength; ++i) {
            const float expected = reference.Eval(static_cast<float>(in[i * kLanes]));
            wrong += Bits(out[i * kLanes]) != Bits(expected);
            peak = std::max(peak, std::fabs(out[i * kLanes]));
        }
        EXPECT_EQ(wrong, 0) << cutoff;
        EXPECT_LT(peak, 1e7f) << cutoff;
    }
}

// ---------------------------------------------------------------------------------------------
// Stream encoders

// Codes for the encoders: held for runs of samples, so that the adaptive stream meets channels
// that did not change, and changing one or all channels at once.
struct CodeRun {
    explicit CodeRun(uint32_t seed) : noise(seed) {}
    // One time in seven all codes are redrawn, two in seven a single one, and otherwise they hold.
    // A redrawn code may happen to equal the old one, which the adaptive stream has to treat as no
    // change.
    void Advance() {
        if (noise.Below(7) == 0)
            for (int32_t& code : codes)
                code = static_cast<int32_t>(noise.Below(4096));
        else if (noise.Below(3) == 0)
            codes[noise.Below(8)] = static_cast<int32_t>(noise.Below(4096));
    }
    // The tests draw their slice lengths and switches from this generator too, so the seed fixes
    // the whole run.
    TLTest::TestNoise noise;
    int32_t codes[8] = {};
};

// Every way of asking the Fenrow encoder for its bytes gives the plain stream's bytes, slice
// after slice with SMUX and adaptive mode switching, slices of every length up to a few messages.
TEST(StreamEncoders, FenrowFormsGiveThePlainBytes) {
    enum class Form { kNext, kNextFrom, kNextBlock, kNextHeld };
    for (Form form : {Form::kNext, Form::kNextFrom, Form::kNextBlock, Form::kNextHeld}) {
        FenrowEncoder encoder;
        // The plain stream's Reset uses the same number of fresh slices; with a different one the
        // two would resend unchanged channels at different times.
        encoder.Reset(FenrowEncoder::kCombinerFreshSlices);
        PlainFenrowStream plain;
        plain.Reset();
        CodeRun run(5);
        int wrong = 0;
        for (int slice = 0; slice < 3000; ++slice) {
            const bool smux = run.noise.Below(4) == 0;
            const bool adaptive = run.noise.Below(5) != 0;
            encoder.BeginSlice(FenrowSettings{smux, adaptive});
            plain.BeginSlice(smux, adaptive);
            // From 0 to 19 samples. A message takes 3 samples, or 6 with SMUX, so most slices end
            // inside one and the rest of it has to come out at the start of the next slice.
            const uint32_t frames = run.noise.Below(20);
            // NextHeld takes codes that hold through the slice; the others codes per sample.
            int32_t codes[64][8];
            for (uint32_t i = 0; i < frames; ++i) {
                if (form != Form::kNextHeld)
                    run.Advance();
                std::memcpy(codes[i], run.codes, sizeof run.codes);
            }
            // Advanced only after the rows were filled, so the new codes count from the next slice
            // on.
            if (form == Form::kNextHeld)
                run.Advance();
            uint8_t bytes[64] = {};
            const auto put = [&](uint32_t i, uint8_t byte) { bytes[i] = byte; };
            // The block forms produce the whole slice here, before the comparison; the per-sample
            // forms fill their byte inside the loop below, just ahead of the plain stream's.
            if (form == Form::kNextBlock)
                encoder.NextBlock([&](uint32_t i, int c) { return codes[i][c]; }, put, frames);
            if (form == Form::kNextHeld)
                encoder.NextHeld(codes[0], put, frames);
            for (uint32_t i = 0; i < frames; ++i) {
                if (form == Form::kNext)
                    bytes[i] = encoder.Next(codes[i]);
                if (form == Form::kNextFrom)
                    bytes[i] = encoder.NextFrom([&](int c) { return codes[i][c]; });
                const uint8_t expected = plain.Next(codes[i]);
                if (bytes[i] != expected && wrong++ < 5)
                    ADD_FAILURE() << "form " << static_cast<int>(form) << " slice " << slice << " sample " << i << ": "
                                  << int{bytes[i]} << " expected " << int{expected};
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The same check for the two-byte stream, which has no adaptive mode. Slices of 0 to 11 samples
// against a round of 8, or 16 with SMUX, make the switches fall at every kind of phase, including
// the odd ones that BeginSlice has to round down.
TEST(StreamEncoders, DunnetFormsGiveThePlainBytes) {
    enum class Form { kNext, kNextFrom, kNextBlock };
    for (Form form : {Form::kNext, Form::kNextFrom, Form::kNextBlock}) {
        DunnetEncoder encoder;
        encoder.Reset();
        PlainDunnetStream plain;
        plain.Reset();
        CodeRun run(9);
        int wrong = 0;
        for (int slice = 0; slice < 3000; ++slice) {
            const bool smux = run.noise.Below(4) == 0;
            encoder.BeginSlice(DunnetSettings{smux});
            plain.BeginSlice(smux);
            const uint32_t frames = run.noise.Below(12);
            int32_t codes[64][8];
            for (uint32_t i = 0; i < frames; ++i) {
                run.Advance();
                std::memcpy(codes[i], run.codes, sizeof run.codes);
            }
            uint8_t bytes[64] = {};
            if (form == Form::kNextBlock)
                encoder.NextBlock([&](uint32_t i, int c) { return codes[i][c]; },
                                  [&](uint32_t i, uint8_t byte) { bytes[i] = byte; }, frames);
            for (uint32_t i = 0; i < frames; ++i) {
                if (form == Form::kNext)
                    bytes[i] = encoder.Next(codes[i]);
                if (form == Form::kNextFrom)
                    bytes[i] = encoder.NextFrom([&](int c) { return codes[i][c]; });
                const uint8_t expected = plain.Next(codes[i]);
                if (bytes[i] != expected && wrong++ < 5)
                    ADD_FAILURE() << "form " << static_cast<int>(form) << " slice " << slice << " sample " << i << ": "
                                  << int{bytes[i]} << " expected " << int{expected};
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Block frame writer

// WriteFrames and FrameSample give WriteFrame's samples for every own word, thru sample, gain and
// category: special values, the edges of both words' ranges and random bit patterns.
TEST(FrameBlockWriter, SameSamplesAsWriteFrame) {
    std::vector<float> thru = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, kInf, -kInf, kNaN, -kNaN,
                               std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::min(), -std::numeric_limits<float>::min(),
                               std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1e30f, -1e30f};
    for (int32_t word : {0, 1, 0x7FFFFE, 0x7FFFFF, 0x800000, 0x800001, 0xFFFFFF, 0x123456, 0xABCDEF})
        for (float scale : {kCatAScale, kCatBScale}) {
            const float x = WordToSample(word, scale);
            // Adds the value with its nearest float below and above; x + d only gives nextafter
            // its direction, and d = 0 returns x itself.
            for (float d : {-1.0f, 0.0f, 1.0f})
                thru.push_back(std::nextafter(x, x + d));
        }
    // Products near the truncation edges: 0x7FFFFF and -0x800000 and just either side.
    for (float edge : {8388607.0f, 8388606.5f, 8388607.5f, 8388608.0f, -8388608.0f, -8388607.5f, -8388608.5f, -8388609.0f})
        for (float scale : {kCatAScale, kCatBScale})
            for (float d : {-1.0f, 0.0f, 1.0f}) {
                // The division rounds, so multiplying by the scale again may land on either side
                // of the edge. The neighbouring floats make sure both sides are met.
                const float x = edge / scale;
                thru.push_back(std::nextafter(x, x + d));
            }
    TLTest::TestNoise noise(3);
    // Two draws of 16 bits make one pattern. One exponent in 256 is all ones, so about 780 of
    // these values are infinities or NaNs, nearly all of them NaNs with varying payloads.
    for (int k = 0; k < 200000; ++k)
        thru.push_back(FromBits(static_cast<uint32_t>(noise.Below(1u << 16)) << 16 | noise.Below(1u << 16)));
    const int32_t owns[] = {0, 0x900000, 0x009000, 0x000090, 0x7F0000, 0xF00000, 0x0000F0};
    // The two sides read the values one place apart, through the vector loop and, for the last
    // few, the scalar tail.
    std::vector<float> shifted(thru.begin() + 1, thru.end());
    // One less than thru holds, since shifted drops the first value; both inputs are read up to
    // this count.
    const uint32_t count = static_cast<uint32_t>(shifted.size());
    for (FpMode mode : {FpMode::kDefault, FpMode::kFlushToZero})
        for (float scale : {kCatAScale, kCatBScale})
            for (float gain : {0.0f, 1.0f})
                for (int32_t own : owns) {
                    // The right word differs from the left in every case (0x900000 becomes
                    // 0xCA5A50), so swapped channels or one word used for both sides would show.
                    const std::vector<int32_t> ownLeft(count, own), ownRight(count, own ^ 0x5A5A50);
                    std::vector<float> left(count), right(count);
                    int wrong = 0;
                    InMode(mode, [&] {
                        WriteFrames(ownLeft.data(), ownRight.data(), thru.data(), shifted.data(), gain, scale,
                                    left.data(), right.data(), count);
                        for (uint32_t i = 0; i < count; ++i) {
                            // Each side is computed by a call of its own, with zeros on the other
                            // side and that result thrown away, so the expected left sample cannot
                            // depend on anything of the right.
                            float expectedLeft = 0.0f, expectedRight = 0.0f, unused = 0.0f;
                            WriteFrame(FrameWords{own, 0}, thru[i], 0.0f, gain, scale, expectedLeft, unused);
                            WriteFrame(FrameWords{0, own ^ 0x5A5A50}, 0.0f, shifted[i], gain, scale, unused,
                                       expectedRight);
                            // FrameSample is checked against the left side only, where it gets the
                            // same word, thru sample, gain and scale as WriteFrame.
                            const bool same = Bits(left[i]) == Bits(expectedLeft) && Bits(right[i]) == Bits(expectedRight) &&
                                              Bits(FrameSample(own, thru[i], gain, scale)) == Bits(expectedLeft);
                            if (!same && wrong++ < 5)
                                ADD_FAILURE() << "thru bits " << std::hex << Bits(thru[i]) << ", " << Bits(shifted[i])
                                              << " own " << own << " scale " << scale << " gain " << gain << ": "
                                              << left[i] << ", " << right[i] << " expected " << expectedLeft << ", "
                                              << expectedRight;
                        }
                    });
                    EXPECT_EQ(wrong, 0);
                }
}

// ---------------------------------------------------------------------------------------------
// Whole combiner

// How a channel's input moves.
enum class Signal { kConstant, kStepped, kRareSteps, kRandom, kSilentAfterMoving };

struct Scenario {
    const char* name;
    CvModule module;
    Signal signal;
    uint32_t seed;
};

// Deterministic block sizes, settings and inputs for one scenario; the same for both paths.
class ScenarioRun {
public:
    // A single generator feeds sizes, settings, gain and signals, so a scenario repeats exactly
    // only if the methods are called in the same order each time.
    explicit ScenarioRun(const Scenario& scenario) : m_scenario(scenario), m_noise(scenario.seed) {}

    uint32_t NextFrames() {
        // An empty block, very short ones, and lengths at and just beside 64, 128 and 512, where a
        // path that works in chunks has its remainders.
        static const uint32_t kSizes[] = {0, 1, 2, 3, 31, 63, 64, 65, 127, 128, 200, 512, 513, 1000};
        return kSizes[m_noise.Below(sizeof(kSizes) / sizeof(kSizes[0]))];
    }

    // A settings change in most blocks: filters on and off, offsets, layout and slot, SMUX,
    // adaptive mode, category, now and then a test pattern or an out-of-range slot.
    CombinerSettings NextSettings(int block) {
        CombinerSettings s = m_settings;
        // The first block starts from a known state with all filters running. Later blocks change
        // one thing at a time, in two out of three cases, on top of what the earlier ones left.
        if (block == 0) {
            for (bool& on : s.filterOn)
                on = true;
            s.scale = kCatAScale;
        } else if (m_noise.Below(3) != 0) {
            switch (m_noise.Below(9)) {
            case 0: s.filterOn[m_noise.Below(kCombinerMaxChannels)] ^= true; break;
            case 1:
                for (bool& on : s.filterOn)
                    on = m_noise.Below(2) != 0;
                break;
            case 2: s.offsets[m_noise.Below(kCombinerMaxChannels)] = OffsetCodes(m_noise.Next(5.34f)); break;
            case 3: s.layout = m_noise.Below(2) ? FrameLayout::kCorvel : FrameLayout::kHalvard; break;
            // Gives -1 to 6, so a slot below the range occurs and has to be treated as slot 0 by
            // both paths.
            case 4: s.targetSlot = static_cast<int>(m_noise.Below(8)) - 1; break;
            case 5: s.smuxProof = !s.smuxProof; break;
            case 6: s.adaptive = !s.adaptive; break;
            case 7: s.scale = m_noise.Below(2) ? kCatBScale : kCatAScale; break;
            // A test pattern stays on until this case is drawn again, often for several blocks.
            // Filters and streams stand still meanwhile and must resume from the same state in
            // both paths.
            case 8: s.testSignal = m_noise.Below(4) == 0 ? static_cast<int>(1 + m_noise.Below(3)) : 0; break;
            }
        }
        m_settings = s;
        return s;
    }

    float NextThruGain() { return m_noise.Below(5) == 0 ? 0.0f : 1.0f; }

    void FillCv(std::vector<float> cv[kCombinerMaxChannels], uint32_t frames, int block) {
        for (int c = 0; c < kCombinerMaxChannels; ++c)
            cv[c].resize(frames);
        // Samples outside, channels inside: the rare steps are drawn at channel 0 and must reach
        // all channels at the same sample. Adding m_time continues each signal across block
        // borders.
        for (uint32_t i = 0; i < frames; ++i)
            for (int c = 0; c < kCombinerMaxChannels; ++c)
                cv[c][i] = Sample(c, m_time + i, block);
    }

    void FillThru(std::vector<float>& left, std::vector<float>& right, uint32_t frames) {
        left.resize(frames);
        right.resize(frames);
        for (uint32_t i = 0; i < frames; ++i) {
            // Left carries whole 24-bit words, as another device's frames would; right carries
            // noise beyond full scale and, one time in fifty, a NaN.
            left[i] = WordToSample(static_cast<int32_t>(m_noise.Below(1u << 24)), kCatAScale);
            right[i] = m_noise.Below(50) == 0 ? kNaN : m_noise.Next(1.2f);
        }
    }

    void Advance(uint32_t frames) { m_time += frames; }

private:
    float Sample(int c, uint64_t t, int block) {
        switch (m_scenario.signal) {
        case Signal::kConstant: return 0.9f * static_cast<float>(c) / kCombinerMaxChannels - 0.37f;
        case Signal::kStepped: {
            // Held levels across code boundaries and full scale, each for a few hundred samples.
            static const float kLevels[] = {0.0f, 1.0f, -1.0f, 0.25f, 0.2502442f, -0.7f, 3.0f, -5.0f, 0.0004885f};
            // Channel 0 changes every 97 samples, channel 1 every 128, channel 2 every 159, so the
            // steps drift apart. Adding c starts each channel on a different level.
            return kLevels[(t / (97 + 31 * static_cast<uint64_t>(c)) + static_cast<uint64_t>(c)) % 9];
        }
        // One draw per sample at odds of 1 in 1200, against blocks of about 190 samples on
        // average, leaves several blocks between steps.
        case Signal::kRareSteps:
            // Every channel held for long runs, now and then one of them stepping, at any sample
            // of a block: a filter settles between steps and the channels hold still together.
            if (c == 0 && m_noise.Below(1200) == 0)
                m_held[m_noise.Below(kCombinerMaxChannels)] = m_noise.Next(1.2f);
            return m_held[c];
        case Signal::kRandom: {
            const uint32_t pick = m_noise.Below(400);
            // Mostly noise, sometimes non-finite, huge, subnormal or held.
            if (pick == 0)
                return kNaN;
            if (pick == 1)
                return m_noise.Below(2) ? kInf : -kInf;
            if (pick == 2)
                return m_noise.Next(1e9f);
            // Up to 999 times the smallest subnormal. The inputs are filled outside InMode, so
            // flush-to-zero acts on them only inside the paths under test.
            if (pick == 3)
                return std::numeric_limits<float>::denorm_min() * static_cast<float>(m_noise.Below(1000));
            return m_noise.Next(1.6f);
        }
        // The filters are left ringing after four blocks and decay on zeros from then on. After
        // the reset halfway through, the input is still silent, so the second half starts from
        // cleared filters.
        case Signal::kSilentAfterMoving:
            return block < 4 ? 0.6f * std::sin(0.01f * static_cast<float>(t) * static_cast<float>(c + 1)) : 0.0f;
        }
        return 0.0f;
    }

    Scenario m_scenario;
    TLTest::TestNoise m_noise;
    CombinerSettings m_settings;
    uint64_t m_time = 0;
    float m_held[kCombinerMaxChannels] = {};
};

// Both paths over many blocks; every output sample and every editor copy compared bit for bit.
// inPlace: the fast path's outputs are the buffers its thru pair and two CV channels read, as a
// host that processes in place gives them.
void ExpectSameAsReference(const Scenario& scenario, FpMode mode, bool inPlace) {
    auto fast = std::make_unique<CvCombiner>(scenario.module);
    auto reference = std::make_unique<ReferenceCombiner>(scenario.module);
    ScenarioRun run(scenario);
    std::vector<float> cv[kCombinerMaxChannels], thruLeft, thruRight;
    int wrong = 0;
    uint64_t compared = 0;
    for (int block = 0; block < 300; ++block) {
        // A reset in the middle of the run must bring both paths back to the same state, with
        // filters, phases and last-sent codes already in use and the scenario's settings carrying
        // on.
        if (block == 150) {
            fast->Reset();
            reference->Reset();
        }
        const uint32_t frames = run.NextFrames();
        const CombinerSettings settings = run.NextSettings(block);
        const float thruGain = run.NextThruGain();
        run.FillCv(cv, frames, block);
        run.FillThru(thruLeft, thruRight, frames);

        // Prefilled with a marker, so that an output sample one path writes and the other leaves
        // out shows up as a difference.
        std::vector<float> refLeft(frames, -3.0f), refRight(frames, -3.0f);
        CombinerBuffers refBuffers;
        for (int c = 0; c < kCombinerMaxChannels; ++c)
            refBuffers.cv[c] = cv[c].data();
        refBuffers.thruLeft = thruLeft.data();
        refBuffers.thruRight = thruRight.data();
        refBuffers.thruGain = thruGain;
        refBuffers.outLeft = refLeft.data();
        refBuffers.outRight = refRight.data();

        // The fast path's own copies, so that writing in place cannot reach the reference's inputs.
        std::vector<float> fastCv[kCombinerMaxChannels];
        for (int c = 0; c < kCombinerMaxChannels; ++c)
            fastCv[c] = cv[c];
        std::vector<float> fastThruLeft = thruLeft, fastThruRight = thruRight;
        std::vector<float> fastLeft(frames, -3.0f), fastRight(frames, -3.0f);
        CombinerBuffers fastBuffers;
        for (int c = 0; c < kCombinerMaxChannels; ++c)
            fastBuffers.cv[c] = fastCv[c].data();
        fastBuffers.thruLeft = fastThruLeft.data();
        fastBuffers.thruRight = fastThruRight.data();
        fastBuffers.thruGain = thruGain;
        fastBuffers.outLeft = inPlace ? fastThruLeft.data() : fastLeft.data();
        fastBuffers.outRight = inPlace ? fastThruRight.data() : fastRight.data();
        // The reference gets the same input values but still writes to separate buffers. The fast
        // path has to read sample i of the thru pair and of CV channels 0 and 1 before it writes
        // output i over them.
        if (inPlace) {
            // CV channel 0 reads the left input buffer, channel 1 the right: a host that
            // processes in place hands the output its input buffers.
            refBuffers.cv[0] = thruLeft.data();
            refBuffers.cv[1] = thruRight.data();
            fastBuffers.cv[0] = fastThruLeft.data();
            fastBuffers.cv[1] = fastThruRight.data();
        }

        // Both copies start alike, so blocks in which the reference leaves the bytes alone, with
        // no frames or with a test pattern, check that the fast path leaves them alone too.
        uint8_t refEditor[kFrameBytes] = {1, 2, 3, 4, 5, 6};
        uint8_t fastEditor[kFrameBytes] = {1, 2, 3, 4, 5, 6};
        // Both paths run in the same mode, and each is configured before it renders, in every
        // block, whether or not the settings changed.
        InMode(mode, [&] {
            reference->Configure(settings);
            reference->Render(refBuffers, frames, refEditor);
            fast->Configure(settings);
            fast->Render(fastBuffers, frames, fastEditor);
        });
        for (uint32_t i = 0; i < frames; ++i) {
            // Read through the buffer pointers, which lead to the thru copies when processing in
            // place and to the separate outputs otherwise.
            const float gotLeft = fastBuffers.outLeft[i];
            const float gotRight = fastBuffers.outRight[i];
            ++compared;
            if ((Bits(gotLeft) != Bits(refLeft[i]) || Bits(gotRight) != Bits(refRight[i])) && wrong++ < 5)
                ADD_FAILURE() << scenario.name << " block " << block << " sample " << i << ": " << gotLeft << ", "
                              << gotRight << " expected " << refLeft[i] << ", " << refRight[i];
        }
        for (int k = 0; k < kFrameBytes; ++k)
            if (fastEditor[k] != refEditor[k] && wrong++ < 5)
                ADD_FAILURE() << scenario.name << " block " << block << " editor byte " << k;
        run.Advance(frames);
    }
    EXPECT_EQ(wrong, 0) << scenario.name;
    // A floor that shows the blocks were not mostly empty: 300 blocks averaging about 190 samples
    // give some 58000.
    EXPECT_GT(compared, 30000u) << scenario.name;
}

// Five signals for each of the two modules, each with its own seed, so a failure can be repeated
// from the scenario named in its message.
const Scenario kScenarios[] = {
    {"Dunnet constant", CvModule::kDunnet, Signal::kConstant, 11},
    {"Dunnet stepped", CvModule::kDunnet, Signal::kStepped, 12},
    {"Dunnet rare steps", CvModule::kDunnet, Signal::kRareSteps, 15},
    {"Dunnet random", CvModule::kDunnet, Signal::kRandom, 13},
    {"Dunnet silent after moving", CvModule::kDunnet, Signal::kSilentAfterMoving, 14},
    {"Fenrow constant", CvModule::kFenrow, Signal::kConstant, 21},
    {"Fenrow stepped", CvModule::kFenrow, Signal::kStepped, 22},
    {"Fenrow rare steps", CvModule::kFenrow, Signal::kRareSteps, 25},
    {"Fenrow random", CvModule::kFenrow, Signal::kRandom, 23},
    {"Fenrow silent after moving", CvModule::kFenrow, Signal::kSilentAfterMoving, 24},
};

TEST(CvCombinerFastPath, SameOutputsAsThePlainForm) {
    for (const Scenario& scenario : kScenarios)
        for (FpMode mode : {FpMode::kDefault, FpMode::kFlushToZero})
            ExpectSameAsReference(scenario, mode, false);
}

// Runs only with flush-to-zero, the mode that process sets, since overlapping buffers are
// something a host hands over there.
TEST(CvCombinerFastPath, SameOutputsWhenTheHostProcessesInPlace) {
    for (const Scenario& scenario : kScenarios)
        ExpectSameAsReference(scenario, FpMode::kFlushToZero, true);
}

} // namespace
