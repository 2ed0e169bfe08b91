/*
 * Turns the program's arguments into a CommandLine record, or throws an Error with one line of
 * advice. The first argument is the command; a single pass then stores options and collects the
 * remaining words as positionals. Only after that pass are the positionals counted and assigned,
 * so options and positionals may be mixed in any order. Nothing here opens a file or looks into
 * the bundle.
 */
#include "host/cli/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/Error.h"

namespace TLHost::Cli {

// The defaults and option names are written out by hand, so a change to CommandLine's initial
// values or to the parser must be repeated here.
const char* usageText() {
    return "usage: tlhost list BUNDLE\n"
           "       tlhost info BUNDLE CLASS\n"
           "       tlhost render BUNDLE CLASS [--state FILE] [--set NAME=VALUE]... [--midi FILE.mid]\n"
           "                     [--seconds S] [--rate R] [--block N] [--tempo BPM] [--stopped] [--realtime]\n"
           "                     --out OUT.wav [--plot OUT.png]\n"
           "       tlhost edit BUNDLE CLASS [--png FILE.png]\n"
           "\n"
           "BUNDLE is a .vst3 folder or the .so inside it; CLASS a class name, factory index or\n"
           "32-digit class id. --state restores a saved component state before the --set values;\n"
           "--set takes the parameter's title and a value in its own units.\n"
           "edit opens the plug-in's editor in a window of its own until it is closed; with --png it\n"
           "draws a few frames and saves a screenshot instead (both need an X server, $DISPLAY).\n"
           "Defaults: 2 s, 48000 Hz, blocks of 512 samples, 120 BPM, transport playing.\n"
           "Exit status: 0 done, 2 bad command line, bundle, class, parameter, value or file.\n";
}

namespace {

// Marked noreturn so that callers can use it as the last statement of a branch, and value() below
// needs no dummy result.
[[noreturn]] void usageError(const std::string& what) { throw Error(what + " (see tlhost --help)"); }

// Six significant digits without trailing zeros: 86400 stays 86400, while 1536000 reads 1.536e+06.
std::string shortNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", v);
    return text;
}

// Accepts a number only if it uses up the whole text and lies within lo and hi, both included.
// "48k" fails because end stops at the k, and "nan" fails isfinite, since the range comparisons
// would let it through.
double parseNumber(const std::string& option, const std::string& text, double lo, double hi) {
    // strtod sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || errno != 0 || *end != '\0' || !std::isfinite(v) || v < lo || v > hi)
        usageError(option + " needs a number from " + shortNumber(lo) + " to " + shortNumber(hi) + ", not \"" + text +
                   "\"");
    return v;
}

} // namespace

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine cl;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        usageError("no command given");
    const std::string command = args[0];
    // Whatever follows a help request is ignored.
    if (command == "--help" || command == "-h" || command == "help") {
        cl.command = CommandLine::Command::Help;
        return cl;
    }

    std::vector<std::string> positional;
    bool sawOut = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i past it, so the loop does not see it as an option.
        // It may begin with a dash: in "--seconds -1" the range check refuses it, not the option
        // check. The reference a stays bound to the option itself.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                usageError(a + " needs a value");
            return args[++i];
        };
        // Options belong to render, apart from --png for edit. A lone "-" is not an option and
        // counts as a positional.
        if (a.size() > 1 && a[0] == '-' && command != "render" && !(command == "edit" && a == "--png"))
            usageError("unknown option " + a + " for " + command);
        if (a == "--set") {
            const std::string& s = value();
            // Splits at the first '=', so "Mode=a=b" sets Mode to "a=b". The value may be empty,
            // the name may not.
            const size_t eq = s.find('=');
            if (eq == std::string::npos || eq == 0)
                usageError("--set needs NAME=VALUE, not \"" + s + "\"");
            cl.sets.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        } else if (a == "--midi") {
            cl.midiFile = value();
        } else if (a == "--state") {
            cl.stateFile = value();
        } else if (a == "--seconds") {
            cl.seconds = parseNumber(a, value(), 0, 86400);
        } else if (a == "--rate") {
            cl.sampleRate = parseNumber(a, value(), 1000, 1536000);
        } else if (a == "--block") {
            // Read as a double so that 512.5 gets a message of its own instead of being cut to
            // 512. The upper limit keeps the cast within int32_t.
            const double b = parseNumber(a, value(), 1, 65536);
            if (b != std::floor(b))
                usageError("--block needs a whole number of samples");
            cl.blockSize = static_cast<int32_t>(b);
        } else if (a == "--tempo") {
            cl.tempo = parseNumber(a, value(), 1, 999);
        } else if (a == "--stopped") {
            cl.playing = false;
        } else if (a == "--realtime") {
            cl.realtime = true;
        } else if (a == "--out") {
            cl.outFile = value();
            sawOut = true;
        } else if (a == "--png") {
            cl.pngFile = value();
        } else if (a == "--plot") {
            cl.plotFile = value();
        } else if (a.size() > 1 && a[0] == '-') {
            usageError("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }

    if (command == "list") {
        cl.command = CommandLine::Command::List;
        // Exact counts, so a surplus word is an error rather than being ignored.
        if (positional.size() != 1)
            usageError("list needs BUNDLE");
        cl.bundle = positional[0];
    } else if (command == "info" || command == "render") {
        cl.command = command == "info" ? CommandLine::Command::Info : CommandLine::Command::Render;
        if (positional.size() != 2)
            usageError(command + " needs BUNDLE and CLASS");
        cl.bundle = positional[0];
        cl.className = positional[1];
        if (cl.command == CommandLine::Command::Render) {
            // An empty name given to --out is refused like a missing option.
            if (!sawOut || cl.outFile.empty())
                usageError("render needs --out OUT.wav");
            // parseNumber includes its lower limit, so 0 gets this far and is stopped here.
            if (!(cl.seconds > 0))
                usageError("--seconds must be above 0");
            // Both files are moved into place at the end, so the plot would replace the audio.
            if (!cl.plotFile.empty() && cl.plotFile == cl.outFile)
                usageError("--plot and --out name the same file");
        }
    } else if (command == "edit") {
        cl.command = CommandLine::Command::Edit;
        if (positional.size() != 2)
            usageError("edit needs BUNDLE and CLASS");
        cl.bundle = positional[0];
        cl.className = positional[1];
    } else {
        usageError("unknown command \"" + command + "\"");
    }
    return cl;
}

} // namespace TLHost::Cli
