/*
 * Renders a job by driving one plug-in instance block by block. render checks the settings,
 * prepares the instance if its configuration differs, and splits the job's events into two
 * position-sorted lists, one for the event list and one for the parameter queues. Two cursors walk
 * these lists across the blocks and never move back. Inputs, events, points and process context
 * must be in place before process runs; outputs are copied and the transport advances afterwards.
 */
#include "host/Renderer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/Error.h"
#include "host/Instance.h"
#include "host/StringConvert.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

namespace TLHost {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Gives the controller number to look up in the plug-in's MIDI mapping, or -1 for types that
// belong in the event list; render separates the two groups by the sign.
int16_t mappedController(const TimedEvent& e) {
    switch (e.type) {
    case TimedEvent::Type::ControlChange: return e.controller;
    case TimedEvent::Type::ChannelPressure: return kAfterTouch;
    case TimedEvent::Type::PitchBend: return kPitchBend;
    default: return -1;
    }
}

// Adds one event to the instance's input list at an offset in the block; false when full.
bool stage(EventList& list, const TimedEvent& e, int32_t offset) {
    switch (e.type) {
    case TimedEvent::Type::NoteOn: return list.addNoteOn(offset, e.channel, e.pitch, e.velocity, e.noteId, e.busIndex);
    case TimedEvent::Type::NoteOff:
        return list.addNoteOff(offset, e.channel, e.pitch, e.velocity, e.noteId, e.busIndex);
    case TimedEvent::Type::SysEx:
        return list.addSysEx(offset, e.data.data(), static_cast<uint32_t>(e.data.size()), e.busIndex);
    case TimedEvent::Type::PolyPressure:
        return list.addPolyPressure(offset, e.channel, e.pitch, static_cast<float>(e.value), e.noteId, e.busIndex);
    // Controller types have no event list entry; render sends them through the mapping instead, so
    // nothing is added and nothing counts as full.
    default: return true;
    }
}

} // namespace

std::vector<std::vector<float>> Renderer::render(const RenderJob& job, const RenderProgress& progress) {
    const RenderSettings& s = job.settings;
    // The negated comparison also refuses a NaN sample rate. A length of 0 passes: no block runs
    // and every channel comes back empty.
    if (!(s.sampleRate > 0) || s.blockSize <= 0 || s.lengthSamples < 0)
        throw Error("render: sample rate and block size must be positive and the length not negative");

    m_blocks = 0;
    m_dropped = 0;
    const ProcessConfig config{s.sampleRate, s.blockSize, s.realtime};
    const ProcessConfig& now = m_instance.config();
    if (!m_instance.isProcessing() || now.sampleRate != config.sampleRate || now.maxBlockSize != config.maxBlockSize ||
        now.realtime != config.realtime)
        m_instance.prepare(config);

    const int32_t inputChannels = m_instance.inputChannelCount();
    const int32_t outputChannels = m_instance.outputChannelCount();
    if (static_cast<int64_t>(job.inputs.size()) > inputChannels)
        throw Error("render: " + std::to_string(job.inputs.size()) + " input signals given, \"" +
                    m_instance.classInfo().name + "\" has " + std::to_string(inputChannels) + " input channels");

    // Events for the event lists, and parameter points (given ones, then mapped controllers),
    // each sorted by position.
    std::vector<const TimedEvent*> events;
    // A copy, because mapped controllers are appended and the list is sorted while the job stays
    // const. For events pointers suffice, as job outlives the loop.
    std::vector<TimedParamChange> points(job.parameterChanges);
    for (const TimedEvent& e : job.events) {
        const int16_t controller = mappedController(e);
        if (controller < 0) {
            events.push_back(&e);
            continue;
        }
        ParamID id = 0;
        if (m_instance.midiControllerAssignment(e.busIndex, e.channel, controller, id))
            points.push_back({id, e.position, e.value});
        else
            ++m_dropped;
    }
    // Stability keeps the given order at equal positions, so a note-off listed before a note-on at
    // the same sample still comes first. Among points, explicit changes precede mapped
    // controllers.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent* a, const TimedEvent* b) { return a->position < b->position; });
    std::stable_sort(points.begin(), points.end(),
                     [](const TimedParamChange& a, const TimedParamChange& b) { return a.position < b.position; });

    std::vector<std::vector<float>> outputs(static_cast<size_t>(outputChannels),
                                            std::vector<float>(static_cast<size_t>(s.lengthSamples), 0.f));
    // A copy, so the job keeps its own start position when this one advances.
    Transport transport = s.transport;
    EventList& eventList = m_instance.inputEvents();
    ParameterChanges& changes = m_instance.inputParameterChanges();
    eventList.clear();
    changes.clear();

    size_t nextEvent = 0;
    size_t nextPoint = 0;
    for (int64_t start = 0; start < s.lengthSamples;) {
        // 1200 samples in blocks of 512 give sizes of 512, 512 and 176.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(s.blockSize, s.lengthSamples - start));
        const int64_t end = start + n;

        for (int32_t c = 0; c < inputChannels; ++c) {
            float* dst = m_instance.inputChannel(c);
            int64_t copied = 0;
            if (static_cast<size_t>(c) < job.inputs.size()) {
                const std::vector<float>& src = job.inputs[static_cast<size_t>(c)];
                // Negative once the signal has ended, hence the clamp to 0. A signal of 700
                // samples has 188 left at start 512, so 188 are copied and the block's other 324
                // are zeroed.
                const int64_t available = static_cast<int64_t>(src.size()) - start;
                copied = std::max<int64_t>(0, std::min<int64_t>(n, available));
                if (copied > 0)
                    std::memcpy(dst, src.data() + start, static_cast<size_t>(copied) * sizeof(float));
            }
            std::fill(dst + copied, dst + n, 0.f);
        }

        for (; nextEvent < events.size() && events[nextEvent]->position < end; ++nextEvent) {
            const TimedEvent& e = *events[nextEvent];
            // Position 600 in the block starting at 512 gives offset 88. The clamp matters for
            // negative positions, which the first block takes at offset 0.
            const int32_t offset = static_cast<int32_t>(std::max<int64_t>(e.position - start, 0));
            if (!stage(eventList, e, offset))
                throw Error("render: more events in the block at sample " + std::to_string(start) +
                            " than the event list holds (" + std::to_string(eventList.capacity()) + ")");
        }
        for (; nextPoint < points.size() && points[nextPoint].position < end; ++nextPoint) {
            const TimedParamChange& p = points[nextPoint];
            const int32_t offset = static_cast<int32_t>(std::max<int64_t>(p.position - start, 0));
            if (!changes.addPoint(p.id, offset, p.normalized))
                throw Error("render: too many parameter points in the block at sample " + std::to_string(start));
        }
        if (s.mirrorToController) {
            for (int32_t q = 0; q < changes.count(); ++q) {
                ParamValueQueue* queue = changes.queue(q);
                int32 offset = 0;
                ParamValue value = 0;
                // Points were added in position order, so the last one is the value the parameter
                // has reached by the block's end.
                if (queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
                    m_instance.setParamNormalized(queue->getParameterId(), value);
            }
        }

        transport.fill(m_instance.processContext(), s.sampleRate);
        const tresult r = m_instance.process(n);
        if (r != kResultOk)
            throw Error("\"" + m_instance.classInfo().name + "\" process answered " + resultName(r) + " at sample " +
                        std::to_string(start));

        for (int32_t c = 0; c < outputChannels; ++c)
            std::memcpy(outputs[static_cast<size_t>(c)].data() + start, m_instance.outputChannel(c),
                        static_cast<size_t>(n) * sizeof(float));

        transport.advance(n);
        start = end;
        ++m_blocks;
        // Asked after the block is stored and counted, so blocksRendered includes it even when the
        // render is cancelled here.
        if (progress && !progress(start, s.lengthSamples))
            throw Error("render cancelled");
    }
    // What the cursors did not reach lies at or beyond the length and joins the unmapped
    // controllers in the count.
    m_dropped += static_cast<int64_t>(events.size() - nextEvent) + static_cast<int64_t>(points.size() - nextPoint);
    return outputs;
}

} // namespace TLHost
