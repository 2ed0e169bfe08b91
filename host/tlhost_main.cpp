// tlhost: lists, describes and renders the classes of a VST 3 bundle offline, and opens their editors.
#include <cstdio>
#include <exception>
#include <string>

#include "host/Error.h"
#include "host/cli/CommandLine.h"
#include "host/cli/Commands.h"

namespace {

// Every failure is reported on exactly one line.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    using namespace TLHost::Cli;
    try {
        const CommandLine cl = parseCommandLine(argc, argv);
        switch (cl.command) {
        case CommandLine::Command::Help: std::fputs(usageText(), stdout); break;
        case CommandLine::Command::List: runList(cl); break;
        case CommandLine::Command::Info: runInfo(cl); break;
        case CommandLine::Command::Render: runRender(cl); break;
        case CommandLine::Command::Edit: runEdit(cl); break;
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const TLHost::Error& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "tlhost: %s\n", oneLine(e.what()).c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "tlhost: internal error: %s\n", oneLine(e.what()).c_str());
        return 1;
    }
}
