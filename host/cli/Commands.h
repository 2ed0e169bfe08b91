#pragma once
// The three tlhost commands. Each writes its results to standard output and throws Error with a
// one-line message on failure.
#include "host/cli/CommandLine.h"

namespace TLHost::Cli {

void runList(const CommandLine& cl);
void runInfo(const CommandLine& cl);
void runRender(const CommandLine& cl);
// Opens the class's editor in a window of its own; with --png saves a screenshot instead.
void runEdit(const CommandLine& cl);

} // namespace TLHost::Cli
