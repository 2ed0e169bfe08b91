// The AC round trip as a studio wires it, through the bundle as a DAW loads it: control voltages
// into the AC Encoder, its carrier out through an AC-coupled interface (a high-pass filter here),
// back in to the CV Input, which decodes the original levels.
#include "host/ScopedInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBlock = 256; // samples
constexpr double kSampleRate = 48000.0;

// A parameter by title, as a normalized value.
void Set(TLHost::Instance& instance, const char* title, double normalized) {
    const auto p = instance.findParameter(title);
    ASSERT_TRUE(p) << title;
    instance.setParamNormalized(p->id, normalized);
}

// A first-order high-pass at a few hertz, as the coupling capacitor of an interface's output and
// input: y = r (y1 + x - x1).
struct Coupling {
    explicit Coupling(double cornerHz) : r(std::exp(-2.0 * 3.14159265358979323846 * cornerHz / kSampleRate)) {}
    double r, x1 = 0.0, y1 = 0.0;
    float Run(float x) {
        y1 = r * (y1 + x - x1);
        x1 = x;
        return static_cast<float>(y1);
    }
};

// Unipolar levels 0..1 on both channels; the CV Input decodes L by rectifying, R synchronously
// with the carrier's alternating sign. The coupling passes the carrier at half the sample rate
// with a gain of 2 r / (1 + r) (0.99967 at a corner of 5 Hz), and a change of level leaks a
// little into the low band; so the decoded level is the original within kTolerance (1e-3) from
// the third sample after each change on.
TEST(CarrierRoundTrip, ACEncoderIntoCVInputDecodesTheLevels) {
    TLHost::ScopedInstance encoder(TL_BUNDLE_PATH, "TL AC Encoder");
    TLHost::ScopedInstance decoder(TL_BUNDLE_PATH, "TL CV Input");
    for (const char* channel : {"L", "R"}) {
        Set(*encoder, (std::string("Enable ") + channel).c_str(), 1.0);
        Set(*encoder, (std::string("Input Polarity ") + channel).c_str(), 1.0); // "Unipolar"
    }
    Set(*decoder, "Bipolar R", 1.0);
    Coupling coupling[2] = {Coupling(5.0), Coupling(5.0)};
    constexpr double kTolerance = 1e-3;

    const float levels[] = {0.1f, 0.5f, 0.9f, 0.0f, 1.0f, 0.3f, 0.65f};
    double worst[2] = {0.0, 0.0};
    for (int b = 0; b < 70; ++b) {
        // Each level held for ten blocks; R a block behind L.
        const float left = levels[(b / 10) % 7];
        const float right = levels[((b + 9) / 10) % 7];
        encoder->fillInputs(0.0f);
        for (int32_t i = 0; i < kBlock; ++i) {
            encoder->inputChannel(0)[i] = left;
            encoder->inputChannel(1)[i] = right;
        }
        ASSERT_EQ(encoder->process(kBlock), Steinberg::kResultOk);
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < kBlock; ++i)
                decoder->inputChannel(c)[i] = coupling[c].Run(encoder->outputChannel(c)[i]);
        ASSERT_EQ(decoder->process(kBlock), Steinberg::kResultOk);
        const bool leftChanged = b % 10 == 0;
        const bool rightChanged = (b + 9) % 10 == 0;
        for (int32_t i = 0; i < kBlock; ++i) {
            if (i >= 3 || !leftChanged) {
                const double error = decoder->outputChannel(0)[i] - left;
                worst[0] = std::max(worst[0], std::fabs(error));
                ASSERT_NEAR(error, 0.0, kTolerance) << "L, block " << b << " sample " << i;
            }
            if (i >= 3 || !rightChanged) {
                const double error = decoder->outputChannel(1)[i] - right;
                worst[1] = std::max(worst[1], std::fabs(error));
                ASSERT_NEAR(error, 0.0, kTolerance) << "R, block " << b << " sample " << i;
            }
        }
    }
    std::printf("AC round trip: largest error %.3g (rectified), %.3g (synchronous) of a level 0..1\n", worst[0],
                worst[1]);
}

} // namespace
