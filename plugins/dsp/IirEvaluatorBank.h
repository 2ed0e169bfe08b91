#pragma once
// Several channels' low-pass evaluators of one design, run side by side: the state of every lane
// sits in arrays indexed by lane, so the same stage of a pair of lanes is one vector operation of
// two doubles. Each lane performs exactly the operations of an IirEvaluator<N>, in the same order,
// so it gives the same outputs bit for bit.
#include "plugins/dsp/IirEvaluator.h"

#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace QndlTidelockGlobals {

// L lanes (even), run in pairs from lane 0 up. The two rows of each history take turns as the
// newest and the older one instead of being shifted. Reads coefficients it does not own (bound to
// a set filled by Design). Audio thread.
// kLimitOutputs false leaves out the evaluator's limit to +-the largest float before an output is
// converted, for a caller whose inputs stay so far below it that the limit can never act (a
// stable design's outputs stay within a modest multiple of its largest input).
template <int N, int L, bool kLimitOutputs = true>
class IirEvaluatorBank {
public:
    static_assert(L > 0 && L % 2 == 0, "lanes come in pairs");
    static constexpr int kSections = FilterSectionCount(N);
    static constexpr int kLanes = L;
    static constexpr int kPairs = L / 2;

    const FilterCoefficients<N>* coefficients = nullptr;

    void Clear() {
        for (int lane = 0; lane < L; ++lane)
            ClearLane(lane);
    }

    void ClearLane(int lane) {
        m_x[0][lane] = m_x[1][lane] = 0.0;
        for (auto& stage : m_y)
            stage[0][lane] = stage[1][lane] = 0.0;
    }

    // Lane l takes the state lane from[l] had (from[l] < 0: a cleared state).
    void Remap(const int from[L]) {
        const IirEvaluatorBank before = *this;
        for (int lane = 0; lane < L; ++lane) {
            const int f = from[lane];
            if (f < 0) {
                ClearLane(lane);
                continue;
            }
            for (int row = 0; row < 2; ++row) {
                m_x[row][lane] = before.m_x[row][f];
                for (int k = 0; k < kSections; ++k)
                    m_y[k][row][lane] = before.m_y[k][row][f];
            }
        }
    }

    // A lane's state as the evaluator it stands for, bound to the same coefficients.
    IirEvaluator<N> Lane(int lane) const {
        IirEvaluator<N> evaluator;
        evaluator.coefficients = coefficients;
        const int older = m_newest ^ 1;
        evaluator.x[0] = m_x[m_newest][lane];
        evaluator.x[1] = m_x[older][lane];
        for (int k = 0; k < kSections; ++k) {
            evaluator.y[k][0] = m_y[k][m_newest][lane];
            evaluator.y[k][1] = m_y[k][older][lane];
        }
        return evaluator;
    }

    // frames samples of lanes 0 .. 2 pairs - 1; the other lanes keep their state. in and out hold
    // L values per sample, lane after lane (lane l of sample i at i * L + l); only the running
    // lanes' outputs are written. The inputs are an IirEvaluator's float inputs in double
    // precision and must be finite: where an IirEvaluator reads a non-finite input as 0, the
    // caller does so when it fills in.
    void Run(const double* in, float* out, uint32_t frames, int pairs) {
        switch (pairs < 0 ? 0 : pairs > kPairs ? kPairs : pairs) {
        case 0: return;
        case 1: RunPairs<1>(in, out, frames); return;
        case 2: RunPairs<(kPairs < 2 ? kPairs : 2)>(in, out, frames); return;
        case 3: RunPairs<(kPairs < 3 ? kPairs : 3)>(in, out, frames); return;
        default: RunPairs<kPairs>(in, out, frames); return;
        }
    }

private:
    static_assert(kPairs <= 4, "Run dispatches up to four pairs");

    // Two doubles, one per lane of a pair: one SSE2 register, one operation for both lanes.
    typedef double Double2 __attribute__((vector_size(16)));

    static Double2 Load(const double* p) {
        Double2 v;
        __builtin_memcpy(&v, p, sizeof(v));
        return v;
    }
    static void Store(double* p, Double2 v) { __builtin_memcpy(p, &v, sizeof(v)); }

    // The design's stages, each value in both lanes; copied once per Run so the stores of the
    // histories do not make the compiler read them again.
    struct Stages {
        Double2 gain[kSections];
        Double2 a2[kSections];
    };

    // v limited to +-kLargest, NaN kept: v > kLargest ? kLargest : v < -kLargest ? -kLargest : v.
    static Double2 Limit(Double2 v) {
        constexpr double kLargest = std::numeric_limits<float>::max();
#if defined(__SSE2__)
        // minpd(a, b) is a < b ? a : b and maxpd(a, b) a > b ? a : b, so a NaN in v stays.
        const __m128d limited = _mm_min_pd(_mm_set1_pd(kLargest), reinterpret_cast<__m128d>(v));
        return reinterpret_cast<Double2>(_mm_max_pd(_mm_set1_pd(-kLargest), limited));
#else
        const Double2 largest = {kLargest, kLargest};
        return v > largest ? largest : v < -largest ? -largest : v;
#endif
    }

    template <int P>
    void RunPairs(const double* in, float* out, uint32_t frames) {
        Stages stages;
        for (int k = 0; k < kSections; ++k) {
            const FilterSection& section = coefficients->sections[k];
            stages.gain[k] = Double2{section.gain, section.gain};
            stages.a2[k] = Double2{section.a2, section.a2};
        }
        uint32_t i = 0;
        if (m_newest == 1 && frames > 0) {
            Step<P, 1>(stages, in, out);
            i = 1;
        }
        for (; i + 1 < frames; i += 2) {
            Step<P, 0>(stages, in + i * L, out + i * L);
            Step<P, 1>(stages, in + (i + 1) * L, out + (i + 1) * L);
        }
        if (i < frames)
            Step<P, 0>(stages, in + i * L, out + i * L);
        // The rows' turn is one for all lanes: after an odd count the resting lanes trade rows.
        if (frames % 2 != 0) {
            m_newest ^= 1;
            for (int lane = 2 * P; lane < L; ++lane) {
                Swap(m_x[0][lane], m_x[1][lane]);
                for (auto& stage : m_y)
                    Swap(stage[0][lane], stage[1][lane]);
            }
        }
    }

    static void Swap(double& a, double& b) {
        const double t = a;
        a = b;
        b = t;
    }

    // One sample of pairs 0 .. P - 1 with row Newest holding the newest history, as
    // IirEvaluator::Eval does it for each lane; the outputs go to the other row, which then holds
    // the newest. Stage after stage, so the pairs' independent work lies side by side.
    template <int P, int Newest>
    void Step(const Stages& s, const double* in, float* out) {
        constexpr int kOlder = Newest ^ 1;
        Double2 cur[P], in1[P], in2[P];
#pragma GCC unroll 8
        for (int p = 0; p < P; ++p) {
            cur[p] = Load(&in[2 * p]);
            in1[p] = Load(&m_x[Newest][2 * p]);
            in2[p] = Load(&m_x[kOlder][2 * p]);
            Store(&m_x[kOlder][2 * p], cur[p]);
        }
#pragma GCC unroll 8
        for (int k = 0; k < kSections; ++k) {
            const Double2 g = s.gain[k];
            const Double2 a2 = s.a2[k];
#pragma GCC unroll 8
            for (int p = 0; p < P; ++p) {
                const Double2 h0 = Load(&m_y[k][Newest][2 * p]);
                const Double2 h1 = Load(&m_y[k][kOlder][2 * p]);
                const Double2 rest = N % 2 != 0 && k == 0 ? g * (in1[p] - h0)
                                                          : g * (2.0 * (in1[p] - h0) + (in2[p] - h0)) + a2 * (h0 - h1);
                const Double2 y = (h0 + rest) + g * (cur[p] - h0);
                in1[p] = h0;
                in2[p] = h1;
                Store(&m_y[k][kOlder][2 * p], y);
                cur[p] = y;
            }
        }
#pragma GCC unroll 8
        for (int p = 0; p < P; ++p) {
            // Ringing on an input near the largest float would overflow the conversion.
            const Double2 y = kLimitOutputs ? Limit(cur[p]) : cur[p];
            out[2 * p] = static_cast<float>(y[0]);
            out[2 * p + 1] = static_cast<float>(y[1]);
        }
    }

    alignas(16) double m_x[2][L] = {};            // inputs: row m_newest the newest, the other the one before
    alignas(16) double m_y[kSections][2][L] = {}; // each stage's outputs, rows as m_x
    int m_newest = 0;
};

} // namespace QndlTidelockGlobals
