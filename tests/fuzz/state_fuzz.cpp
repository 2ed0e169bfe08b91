// libFuzzer entry: arbitrary bytes as a host state stream for every built class. The first byte
// picks the class (modulo the number of classes; TL_FUZZ_CLASS names one to fuzz alone), the rest
// is the stream. setState must never crash, and whatever it answers, every parameter stays a
// normalized value; a refused stream changes nothing.
//
// The instances' OSC tasks are stopped (FuzzInstance.h), so a state that sets "OSC Port Offset"
// binds no port. With TL_FUZZ_SEED_DIR set, a valid state of each class is first written there
// as a seed.
#include "tests/fuzz/FuzzInstance.h"

#include "public.sdk/source/common/memorystream.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;

namespace {

std::vector<double> Values(QndlAuBase* plugin) {
    std::vector<double> values;
    for (uint32_t i = 0; i < plugin->ParameterCount(); ++i)
        values.push_back(plugin->getParamNormalized(i));
    return values;
}

void WriteSeeds(const char* folder) {
    mkdir(folder, 0755);
    for (size_t c = 0; c < TLFuzz::Classes().size(); ++c) {
        QndlAuBase* plugin = TLFuzz::Instance(c);
        for (uint32_t i = 0; i < plugin->ParameterCount(); ++i)
            plugin->setParamNormalized(i, static_cast<double>((i + 1) % 16) / 16.0);
        MemoryStream stream;
        if (plugin->getState(&stream) != kResultOk)
            std::abort();
        const std::string path = std::string(folder) + "/state_" + std::to_string(c);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            std::abort();
        const unsigned char selector = static_cast<unsigned char>(c);
        std::fwrite(&selector, 1, 1, file);
        std::fwrite(stream.getData(), 1, static_cast<size_t>(stream.getSize()), file);
        std::fclose(file);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TL_FUZZ_SEED_DIR"))
        WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    QndlAuBase* plugin = TLFuzz::Instance(data[0] % TLFuzz::Classes().size());
    const std::vector<double> before = Values(plugin);
    std::vector<uint8_t> copy(data + 1, data + size);
    MemoryStream stream(copy.data(), static_cast<TSize>(copy.size()));
    const tresult result = plugin->setState(&stream);
    const std::vector<double> after = Values(plugin);
    if (result != kResultOk && after != before)
        std::abort();
    for (double v : after)
        if (!(v >= 0.0 && v <= 1.0))
            std::abort();
    return 0;
}
