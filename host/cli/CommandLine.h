#pragma once
// The tlhost command line: its commands and options as a plain record, and the parser.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TLHost::Cli {

struct CommandLine {
    enum class Command { Help, List, Info, Render, Edit };
    Command command = Command::Help;
    std::string bundle;
    std::string className;                                 // name, factory index or class id
    std::vector<std::pair<std::string, std::string>> sets; // --set TITLE=VALUE, in order
    std::string midiFile;
    std::string stateFile; // --state: a saved component state to restore first
    double seconds = 2.0;
    double sampleRate = 48000.0; // Hz
    int32_t blockSize = 512;     // samples
    double tempo = 120.0;        // BPM
    bool playing = true;
    bool realtime = false;
    std::string outFile;
    std::string plotFile;
    std::string pngFile; // edit --png: a screenshot instead of an open window
};

// Throws Error with a one-line message on any usage error.
CommandLine parseCommandLine(int argc, char** argv);

// The text of "tlhost --help".
const char* usageText();

} // namespace TLHost::Cli
