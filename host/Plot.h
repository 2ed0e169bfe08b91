#pragma once
// PNG plots of rendered signals through cairo: one panel per channel, stacked, each with the
// channel's name, its value axis with tick values, and a shared time axis in seconds with tick
// labels under the last panel.
#include <string>
#include <vector>

namespace TLHost {

class AtomicFile;

struct PlotOptions {
    int width = 1200;      // pixels
    int panelHeight = 200; // pixels per channel
    std::string title;     // drawn above the first panel when not empty
};

// names: one per channel (missing names become "channel N"). Writes into file.tempPath() (the
// caller commits). Throws Error naming file.path().
void writePlot(AtomicFile& file, const std::vector<std::vector<float>>& channels, const std::vector<std::string>& names,
               double sampleRate, const PlotOptions& options = {});
// Writes path through a temporary file and renames it into place.
void writePlot(const std::string& path, const std::vector<std::vector<float>>& channels,
               const std::vector<std::string>& names, double sampleRate, const PlotOptions& options = {});

// Frees the process-wide caches cairo and fontconfig keep after drawing text, so leak checkers
// see a clean exit. Only when no plot is being drawn and none will be drawn after (process end).
void releasePlotResources();

} // namespace TLHost
