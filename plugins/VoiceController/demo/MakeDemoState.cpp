// tl_vc_demo_state FILE: writes the saved state of a Voice Controller set up for the demo render
// (the built-in Halvard calibration, so the pitch output moves with the notes, an octave up, an
// automatic glide and a slow first envelope).
#include "plugins/VoiceController/QndlTidelockVoiceController.h"
#include "plugins/dsp/CalibrationProperties.h"
#include "runtime/au/PropertyChannel.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/common/memorystream.h"

#include <cstdio>

using namespace Steinberg;
using namespace QndlTidelockVoiceController;

namespace {

struct DemoParameter {
    int id;
    float plain;
};

const DemoParameter kDemoParameters[] = {
    {kTranspose, 12.0f}, // semitones: the phrase's lowest note above code 0
    {kPortamentoMode, kGlideAuto},
    {kPortamentoTime, 0.08f},            // glide time constant, s
    {kFirstEnvelopeParameter + 1, 0.2f}, // "Env 1 Time A2", s
    {kFirstEnvelopeParameter + 3, 0.4f}, // "Env 1 Time R1", s
};

int Fail(const char* what) {
    std::fprintf(stderr, "tl_vc_demo_state: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tl_vc_demo_state FILE\n");
        return 2;
    }
    // The creation reference is ours; released at the end.
    QndlTidelock* vc = new QndlTidelock(false);
    int status = 0;
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 512, 48000.0};
    if (vc->initialize(nullptr) != kResultOk || vc->setupProcessing(setup) != kResultOk) {
        vc->release();
        return Fail("the Voice Controller did not start");
    }
    vc->setActive(true);
    vc->setProcessing(true);

    const uint8_t one = 1;
    if (AudioUnitSetProperty(vc, QndlTidelockGlobals::kHalvardCalibrationProperty, 0, 0, &one, 1) != kAudioNoError)
        status = Fail("the Halvard calibration was refused");
    for (const DemoParameter& p : kDemoParameters)
        vc->SetParameter(p.id, p.plain);
    // The calibration command is carried out at the start of the next block; an empty one will do.
    Vst::ProcessData empty;
    empty.processMode = Vst::kRealtime;
    empty.symbolicSampleSize = Vst::kSample32;
    empty.numSamples = 0;
    vc->process(empty);

    MemoryStream stream;
    if (status == 0 && vc->getState(&stream) != kResultOk)
        status = Fail("getState failed");
    if (status == 0) {
        std::FILE* file = std::fopen(argv[1], "wb");
        const size_t size = static_cast<size_t>(stream.getSize());
        if (!file) {
            status = Fail("cannot open the output file");
        } else {
            const bool written = std::fwrite(stream.getData(), 1, size, file) == size;
            if (std::fclose(file) != 0 || !written)
                status = Fail("cannot write the output file");
        }
    }

    vc->setProcessing(false);
    vc->setActive(false);
    vc->terminate();
    vc->release();
    return status;
}
