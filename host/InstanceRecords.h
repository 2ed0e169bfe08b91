#pragma once
// Plain records an Instance hands out: its processing configuration, buses, parameters and
// saved state.
#include <cstdint>
#include <string>
#include <vector>

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace TLHost {

// What setupProcessing gets: always 32-bit float samples.
struct ProcessConfig {
    double sampleRate = 48000.0; // Hz
    int32_t maxBlockSize = 512;  // samples
    bool realtime = false;       // kRealtime when true, else kOffline
};

struct BusRecord {
    Steinberg::Vst::MediaType media = Steinberg::Vst::kAudio;        // kAudio or kEvent
    Steinberg::Vst::BusDirection direction = Steinberg::Vst::kInput; // kInput or kOutput
    int32_t index = 0;                                               // among the buses of this media and direction
    std::string name;
    int32_t channelCount = 0; // audio: channels; event: MIDI channels
    Steinberg::Vst::BusType busType = Steinberg::Vst::kMain;
    uint32_t flags = 0;  // BusInfo::BusFlags
    bool active = false; // as the host last set it
};

struct ParameterRecord {
    Steinberg::Vst::ParamID id = 0;
    std::string title;
    std::string shortTitle;
    std::string units;
    int32_t stepCount = 0; // 0: continuous
    double defaultNormalized = 0.0;
    Steinberg::Vst::UnitID unitId = 0;
    int32_t flags = 0; // ParameterInfo::ParameterFlags

    bool isHidden() const { return (flags & Steinberg::Vst::ParameterInfo::kIsHidden) != 0; }
    bool canAutomate() const { return (flags & Steinberg::Vst::ParameterInfo::kCanAutomate) != 0; }
};

struct StateResult {
    Steinberg::tresult result = Steinberg::kResultFalse; // what the plug-in's getState answered
    std::vector<uint8_t> data;                           // the bytes it wrote
};

} // namespace TLHost
