/*
 * Carries out the list, info, render and edit commands on a parsed command line. Each loads the
 * bundle, and all but list create an instance of the chosen class. Rendering settles state,
 * parameter values and MIDI first, then creates the output files, renders, writes and finally
 * commits them. Failures travel as Error exceptions, so locals are released on the way out. SIGINT
 * and SIGTERM share one flag, which the render's progress callback reads.
 */
#include "host/cli/Commands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "host/AtomicFile.h"
#include "host/EditorHost.h"
#include "host/Error.h"
#include "host/Instance.h"
#include "host/MidiFile.h"
#include "host/Module.h"
#include "host/Plot.h"
#include "host/Renderer.h"
#include "host/WavFile.h"
#include "host/cli/ProgressBar.h"

namespace TLHost::Cli {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

std::atomic<bool> g_interrupted{false}; // written by the signal handler, read between blocks

// Does nothing but set the flag, since little else is allowed in a signal handler; the render
// stops at the next progress call.
void onInterrupt(int) { g_interrupted = true; }

// A parameter with the automate and bypass bits gives "automate,bypass", one with none of the
// listed bits "-". Other bits get no name but still show in the hex column of runInfo.
std::string flagNames(int32_t flags) {
    static const struct {
        int32_t bit;
        const char* name;
    } names[] = {
        {ParameterInfo::kCanAutomate, "automate"}, {ParameterInfo::kIsReadOnly, "readonly"},
        {ParameterInfo::kIsWrapAround, "wrap"},    {ParameterInfo::kIsList, "list"},
        {ParameterInfo::kIsHidden, "hidden"},      {ParameterInfo::kIsProgramChange, "program"},
        {ParameterInfo::kIsBypass, "bypass"},
    };
    std::string text;
    for (const auto& n : names) {
        if (flags & n.bit)
            text += (text.empty() ? "" : ",") + std::string(n.name);
    }
    return text.empty() ? "-" : text;
}

} // namespace

// One tab-separated line per class; the index, name or class id printed here can be given as CLASS
// to the other commands.
void runList(const CommandLine& cl) {
    auto module = Module::load(cl.bundle);
    for (const ClassRecord& c : module->classes())
        std::printf("%d\t%s\t%s\t%s\n", c.index, c.name.c_str(), c.subCategories.c_str(), c.cidString().c_str());
}

// The first column names the kind of record, so scripts can pick out class, bus and param lines.
// The instance is created but never prepared for processing.
void runInfo(const CommandLine& cl) {
    auto module = Module::load(cl.bundle);
    Instance instance(module, cl.className);
    const ClassRecord& c = instance.classInfo();
    std::printf("class\t%d\t%s\t%s\t%s\t%s\t%s\n", c.index, c.name.c_str(), c.subCategories.c_str(),
                c.cidString().c_str(), c.version.c_str(), c.sdkVersion.c_str());
    for (const BusRecord& b : instance.allBuses()) {
        std::printf("bus\t%s\t%s\t%d\t%s\t%d\n", b.direction == kInput ? "in" : "out",
                    b.media == kAudio ? "audio" : "event", b.index, b.name.c_str(), b.channelCount);
    }
    for (const ParameterRecord& p : instance.parameters()) {
        std::printf("param\t%u\t%s\t%s\t%d\t%.6f\t0x%08X\t%s\n", p.id, p.title.c_str(), p.units.c_str(), p.stepCount,
                    p.defaultNormalized, static_cast<unsigned>(p.flags), flagNames(p.flags).c_str());
    }
}

void runRender(const CommandLine& cl) {
    auto module = Module::load(cl.bundle);
    Instance instance(module, cl.className);

    RenderJob job;
    job.settings.sampleRate = cl.sampleRate;
    job.settings.blockSize = cl.blockSize;
    // Rounded to the nearest sample: 0.0001 s at 48000 Hz is 4.8 and gives 5.
    job.settings.lengthSamples = std::llround(cl.seconds * cl.sampleRate);
    job.settings.transport.tempo = cl.tempo;
    job.settings.transport.playing = cl.playing;
    job.settings.realtime = cl.realtime;

    // A saved state goes in first, as a DAW restores a project before any edit.
    if (!cl.stateFile.empty()) {
        std::ifstream in(cl.stateFile, std::ios::binary);
        if (!in.is_open())
            throw Error("cannot read state file " + cl.stateFile);
        // The extra parentheses keep this from being parsed as a function declaration.
        std::vector<uint8_t> state((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            throw Error("cannot read state file " + cl.stateFile);
        if (instance.setState(state) != kResultOk)
            throw Error("state file " + cl.stateFile + " refused by \"" + instance.classInfo().name + "\"");
    }

    // Every value is resolved before one is applied or an output file is created, so a mistyped
    // title or value ends the command early.
    std::vector<std::pair<ParamID, double>> values;
    for (const auto& [title, text] : cl.sets) {
        const std::optional<ParameterRecord> p = instance.findParameter(title);
        if (!p)
            throw Error("unknown parameter \"" + title + "\" in \"" + instance.classInfo().name + "\"");
        double normalized = 0;
        // The plug-in itself converts the text from the parameter's units. NaN must be caught
        // here, as clamp would pass it on.
        if (instance.paramValueByString(p->id, text, normalized) != kResultOk || !std::isfinite(normalized))
            throw Error("unreadable value \"" + text + "\" for parameter \"" + title + "\"");
        values.emplace_back(p->id, std::clamp(normalized, 0.0, 1.0));
    }
    if (!cl.midiFile.empty())
        job.events = readMidiFile(cl.midiFile, cl.sampleRate);

    // The temporary files exist from here on and vanish unless everything succeeds.
    AtomicFile wav(cl.outFile);
    std::optional<AtomicFile> plot;
    if (!cl.plotFile.empty())
        plot.emplace(cl.plotFile);

    // As a DAW does for edits made before playback: the controller gets each value now, the
    // processor the same value in the first block's parameter changes.
    for (const auto& [id, normalized] : values) {
        // Position 0 puts the point at the first sample. Repeated --set options for one parameter
        // keep their order, because render sorts stably.
        instance.setParamNormalized(id, normalized);
        job.parameterChanges.push_back({id, 0, normalized});
    }

    std::vector<std::vector<float>> outputs;
    {
        // Cleared before the handlers are installed, so a signal arriving from then on is not
        // lost.
        g_interrupted = false;
        auto previousInt = std::signal(SIGINT, onInterrupt);
        auto previousTerm = std::signal(SIGTERM, onInterrupt);
        ProgressBar bar;
        try {
            Renderer renderer(instance);
            outputs = renderer.render(job, [&](int64_t done, int64_t total) {
                bar.update(done, total);
                // False makes render throw, and the catch below puts the old handlers back before
                // passing the error on.
                return !g_interrupted.load();
            });
        } catch (...) {
            // Restored on both ways out, so that outside the render a signal has its earlier
            // effect again.
            std::signal(SIGINT, previousInt);
            std::signal(SIGTERM, previousTerm);
            throw;
        }
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
    }
    if (outputs.empty())
        throw Error("\"" + instance.classInfo().name + "\" has no audio output channels to write");

    // Audio and plot are both written completely before either is committed, so a plot that fails
    // to draw leaves no new WAV behind.
    writeWav(wav, outputs, cl.sampleRate);
    if (plot) {
        PlotOptions options;
        options.title = instance.classInfo().name;
        writePlot(*plot, outputs, instance.outputChannelNames(), cl.sampleRate, options);
    }
    wav.commit();
    if (plot) {
        plot->commit();
        releasePlotResources();
    }

    std::printf("wrote %s (%zu channels, %lld samples at %g Hz)\n", cl.outFile.c_str(), outputs.size(),
                static_cast<long long>(job.settings.lengthSamples), cl.sampleRate);
    if (plot)
        std::printf("wrote %s\n", cl.plotFile.c_str());
}

void runEdit(const CommandLine& cl) {
    auto module = Module::load(cl.bundle);
    Instance instance(module, cl.className);
    // owned takes over the reference that createView returns without adding another. Host, view,
    // instance and module are destroyed in that order, the reverse of their declaration, so the
    // plug-in's code outlives its objects.
    IPtr<IPlugView> view = owned(instance.controller()->createView(ViewType::kEditor));
    if (!view)
        throw Error("\"" + instance.classInfo().name + "\" has no editor");
    EditorHost host;
    host.open(view, instance.classInfo().name);
    if (cl.pngFile.empty()) {
        // Until the user closes the window.
        host.run(-1);
    } else {
        // A few frames, so that textures, fonts and the labels are in place.
        host.run(1500);
        if (!host.savePng(cl.pngFile))
            throw Error("cannot write " + cl.pngFile);
    }
    host.close();
}

} // namespace TLHost::Cli
