/*
 * Plays the host's part for a single plug-in object. Construction takes it through initialization,
 * setup, activation and processing start, and destruction undoes those steps in reverse. Between
 * them, a test queues events and parameter changes, calls Run for a block, then inspects the
 * output buffers. Queued input lasts for one block, while the buffers stay readable until the next
 * Run.
 */
#pragma once
// Drives one plug-in object directly, block by block, with host-like buffers, events and
// parameter changes, so the audio road can be tested without loading the bundle.
#include "runtime/base/QndlTidelockBase.h"

#include "host/EventList.h"
#include "host/HostContext.h"
#include "host/ParameterChanges.h"

#include <gtest/gtest.h>

#include <vector>

namespace TLTest {

class BlockRunner {
public:
    // Takes the plug-in's creation reference; initializes and starts processing.
    explicit BlockRunner(QndlTidelockBase* plugin, Steinberg::int32 maxBlock = 512, double sampleRate = 48000.0)
    : m_plugin(plugin) {
        using namespace Steinberg::Vst;
        // Failed expectations are recorded without stopping, so the remaining steps still run.
        EXPECT_EQ(plugin->initialize(&m_host), Steinberg::kResultOk);
        ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
        EXPECT_EQ(plugin->setupProcessing(setup), Steinberg::kResultOk);
        plugin->setActive(true);
        plugin->setProcessing(true);
    }
    // The release comes last because it gives up the creation reference, after which the object
    // may be gone.
    ~BlockRunner() {
        m_plugin->setProcessing(false);
        m_plugin->setActive(false);
        m_plugin->terminate();
        m_plugin->release();
    }
    BlockRunner(const BlockRunner&) = delete;
    BlockRunner& operator=(const BlockRunner&) = delete;

    // Runs one block. Every host input channel carries `input` (or the per-channel values given
    // through inputs()); output buffers start at -9 so untouched samples show.
    void Run(Steinberg::int32 frames, std::vector<int> inputBuses = {2}, std::vector<int> outputBuses = {2},
             float input = 0.25f) {
        using namespace Steinberg::Vst;
        // A block of zero frames still gets one-sample buffers, so the channel pointers stay valid
        // while the plug-in is told the real count.
        const size_t length = static_cast<size_t>(frames > 0 ? frames : 1);
        // Refilling only on a new length or input value lets a test run once, write its own
        // samples into inBuffers, and run again with the same arguments to have them used.
        if (inBuffers.size() < 8 || inBuffers[0].size() != length || input != m_lastInput) {
            inBuffers.assign(8, std::vector<float>(length, input));
            m_lastInput = input;
        }
        outBuffers.assign(8, std::vector<float>(length, -9.0f));
        inPointers.clear();
        outPointers.clear();
        // Channels are numbered straight through the buses: {2, 1} takes buffers 0 and 1, then 2.
        // The counts in each direction must add up to at most 8, the number of buffers.
        size_t next = 0;
        for (int n : inputBuses)
            for (int c = 0; c < n; ++c)
                inPointers.push_back(inBuffers[next++].data());
        next = 0;
        for (int n : outputBuses)
            for (int c = 0; c < n; ++c)
                outPointers.push_back(outBuffers[next++].data());
        std::vector<AudioBusBuffers> ins(inputBuses.size()), outs(outputBuses.size());
        // k is the bus's first slot in the flat pointer list, so {2, 1} gives offsets 0 and 2. The
        // list must be complete by now, since growing it could move the storage these addresses
        // point into.
        size_t k = 0;
        for (size_t b = 0; b < ins.size(); ++b) {
            ins[b].numChannels = inputBuses[b];
            ins[b].channelBuffers32 = inPointers.data() + k;
            k += static_cast<size_t>(inputBuses[b]);
        }
        k = 0;
        for (size_t b = 0; b < outs.size(); ++b) {
            outs[b].numChannels = outputBuses[b];
            outs[b].channelBuffers32 = outPointers.data() + k;
            k += static_cast<size_t>(outputBuses[b]);
        }
        ProcessData data;
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = static_cast<Steinberg::int32>(ins.size());
        data.numOutputs = static_cast<Steinberg::int32>(outs.size());
        data.inputs = ins.empty() ? nullptr : ins.data();
        data.outputs = outs.empty() ? nullptr : outs.data();
        data.inputEvents = &events;
        data.inputParameterChanges = &changes;
        data.processContext = context;
        EXPECT_EQ(m_plugin->process(data), Steinberg::kResultOk);
        // Clearing after the call keeps this block's events and changes from being replayed in the
        // next one.
        events.clear();
        changes.clear();
    }

    TLHost::EventList events;
    Steinberg::Vst::ProcessContext* context = nullptr; // handed to every block when set
    TLHost::ParameterChanges changes{256};
    std::vector<std::vector<float>> inBuffers, outBuffers;
    std::vector<float*> inPointers, outPointers;

private:
    // Outlives the terminate call, since members are destroyed only after the destructor body
    // finishes.
    TLHost::HostContext m_host;
    QndlTidelockBase* m_plugin;
    float m_lastInput = 0.0f;
};

} // namespace TLTest
