/*
 * Checks a set of signals, interleaves them in chunks and writes them through libsndfile to an
 * atomic file's temporary path. Errors name the final path, which is the one the user knows.
 */
#include "host/WavFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "host/AtomicFile.h"
#include "host/Error.h"

namespace TLHost {

void writeWav(AtomicFile& file, const std::vector<std::vector<float>>& channels, double sampleRate) {
    const std::string& path = file.path();
    if (channels.empty())
        throw Error("cannot write " + path + ": no channels to write");
    const size_t frames = channels[0].size();
    for (const auto& ch : channels) {
        if (ch.size() != frames)
            throw Error("cannot write " + path + ": the channels differ in length");
    }
    // The header holds a whole number, so 44100.4 is stored as 44100; a rate below 0.5 rounds to 0
    // and is refused.
    const long rate = std::lround(sampleRate);
    if (rate <= 0)
        throw Error("cannot write " + path + ": the sample rate must be positive");

    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* sf = sf_open(file.tempPath().c_str(), SFM_WRITE, &info);
    // Without a handle, libsndfile reports the last open error through a null argument.
    if (!sf)
        throw Error("cannot write " + path + ": " + sf_strerror(nullptr));

    // Keeps the interleaved copy small however long the signals are.
    const size_t chunk = 4096; // frames per write
    std::vector<float> interleaved(chunk * channels.size());
    for (size_t start = 0; start < frames; start += chunk) {
        const size_t n = std::min(chunk, frames - start);
        for (size_t i = 0; i < n; ++i) {
            // Frame by frame: with two channels, frame 3 of channel 1 lands at index 7.
            for (size_t c = 0; c < channels.size(); ++c)
                interleaved[i * channels.size() + c] = channels[c][start + i];
        }
        if (sf_writef_float(sf, interleaved.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n)) {
            // Copied before closing, because the handle is gone afterwards.
            const std::string why = sf_strerror(sf);
            sf_close(sf);
            throw Error("cannot write " + path + ": " + why);
        }
    }
    // Closing can still fail while the file is being completed, so its result counts too.
    if (sf_close(sf) != 0)
        throw Error("cannot write " + path + ": closing failed");
}

void writeWav(const std::string& path, const std::vector<std::vector<float>>& channels, double sampleRate) {
    AtomicFile file(path);
    writeWav(file, channels, sampleRate);
    // Reached only when writing and closing succeeded.
    file.commit();
}

} // namespace TLHost
