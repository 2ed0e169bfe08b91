#pragma once
// A plug-in object that keeps its block set-up while no setting changes, played block by block
// against fresh objects given the same settings: each block of the kept object must be the one a
// fresh object plays from the same settings, transport, inputs and notes.
#include "support/BlockRunner.h"
#include "support/PlainSmoother.h"
#include "support/TestTransport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace TLTest {

// Values a setting is moved between, for the left and the right channel's parameter.
struct SettingChoice {
    int left, right;
    std::vector<float> values;
};

// One object with its runner.
template <class Plugin>
struct Driven {
    Driven(int32_t maxBlock, double sampleRate) : plugin(new Plugin()), runner(plugin, maxBlock, sampleRate) {}
    Plugin* plugin; // owned by the runner
    BlockRunner runner;
};

// What the test gives for one block.
struct FreshCheck {
    std::vector<SettingChoice> choices; // the settings that are moved
    int held = -1;                      // left id of a choice never moved by automation (it decides the notes)
    int smoothing[2] = {-1, -1};        // the smoothing settings of the two output channels
    int oscPortOffset = 0;              // not given to the fresh objects
    int32_t maxBlock = 512;
    std::vector<int> inputBuses = {2};
    int blocks = 400;
    uint32_t seed = 1;
};

// Plays check.blocks blocks. Before each: a few settings moved, in bursts with long runs of blocks
// without any change, one move in four by automation at the block's start; every 97 blocks a new
// sample rate; the transport now and then retuned, stopped (one block in six) or moved. setUp(kept)
// runs once; inputs(frames, rng) gives the block's eight input channels, notes(kept, playing,
// frames, rng) its notes as (offset, pitch). A fresh object gets every setting of the kept one
// (the smoothing off); its output, through a plain smoother running on at the kept object's
// setting, must be the kept one's bit for bit.
template <class Plugin, class SetUp, class Inputs, class Notes>
void PlayKeptAgainstFresh(const FreshCheck& check, SetUp&& setUp, Inputs&& inputs, Notes&& notes) {
    using Steinberg::Vst::ParamID;
    const int32_t sizes[] = {1, 7, 64, 64, 100, 333, 512, 512};
    const double tempos[] = {120.0, 90.0, 137.5};
    const double rates[] = {48000.0, 44100.0, 96000.0};
    std::mt19937 rng(check.seed);
    double rate = 48000.0;
    Driven<Plugin> kept(check.maxBlock, rate);
    setUp(*kept.plugin);
    TestTransport transport;
    PlainSmoother smoothers[2];
    for (int block = 0; block < check.blocks; ++block) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        const int32_t frames = sizes[rng() % 8];
        const bool changing = block % 40 < 12 && rng() % 2 == 0;
        for (int n = changing ? 1 + static_cast<int>(rng() % 3) : 0; n > 0; --n) {
            const SettingChoice& choice = check.choices[rng() % check.choices.size()];
            const int id = rng() % 2 ? choice.right : choice.left;
            const float plain = choice.values[rng() % choice.values.size()];
            if (rng() % 4 == 0 && choice.left != check.held)
                kept.runner.changes.addPoint(static_cast<ParamID>(id),
                                             static_cast<int32_t>(rng() % static_cast<uint32_t>(frames)),
                                             kept.plugin->plainParamToNormalized(static_cast<ParamID>(id), plain));
            else
                kept.plugin->SetParameter(id, plain);
        }
        if (block % 97 == 50) {
            rate = rates[rng() % 3];
            kept.plugin->setProcessing(false);
            kept.plugin->setActive(false);
            Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, check.maxBlock,
                                               rate};
            ASSERT_EQ(kept.plugin->setupProcessing(setup), Steinberg::kResultOk);
            kept.plugin->setActive(true);
            kept.plugin->setProcessing(true);
            transport.sampleRate = rate;
        }
        if (rng() % 10 == 0)
            transport.tempo = tempos[rng() % 3];
        transport.playing = rng() % 6 != 0;
        if (rng() % 20 == 0)
            transport.position = static_cast<double>(rng() % 64) * 0.37;
        const TestTransport before = transport;
        const std::vector<std::vector<float>> in = inputs(frames, rng);
        const std::vector<std::pair<int32_t, int16_t>> played = notes(*kept.plugin, transport.playing, frames, rng);

        auto play = [&](Driven<Plugin>& driven, TestTransport& clock) {
            driven.runner.inBuffers = in;
            for (const auto& [at, pitch] : played)
                driven.runner.events.addNoteOn(at, 0, pitch, 0.5f);
            clock.Run(driven.runner, frames, check.inputBuses);
        };
        play(kept, transport);

        Driven<Plugin> fresh(check.maxBlock, rate);
        for (int id = 0; id < static_cast<int>(kept.plugin->ParameterCount()); ++id)
            if (id != check.oscPortOffset)
                fresh.plugin->setParamNormalized(static_cast<ParamID>(id),
                                                 kept.plugin->getParamNormalized(static_cast<ParamID>(id)));
        for (int id : check.smoothing)
            fresh.plugin->SetParameter(id, 0.0f);
        TestTransport freshTransport = before;
        play(fresh, freshTransport);
        for (int c = 0; c < 2; ++c) {
            smoothers[c].Set(kept.plugin->GetParameter(check.smoothing[c]), static_cast<float>(rate));
            std::vector<float> expected(static_cast<size_t>(frames));
            smoothers[c].Run(fresh.runner.outBuffers[c].data(), expected.data(), expected.size());
            const std::string difference =
                FirstBitDifference(kept.runner.outBuffers[c].data(), expected.data(), expected.size());
            ASSERT_TRUE(difference.empty()) << "channel " << c << ", " << difference;
        }
    }
}

} // namespace TLTest
