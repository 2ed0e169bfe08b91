#pragma once
// The AudioUnit-style vocabulary the plug-ins speak on top of VST 3: status codes,
// parameter units, the static parameter-table entry and the display request record.
#include <cstddef>
#include <cstdint>

using OSStatus = int32_t;

enum : OSStatus {
    kAudioNoError = 0,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidProperty = -10879,
};

// AudioUnit parameter unit numbers; the layer treats the ones listed in ParameterUnits.cpp specially.
enum ParameterUnit : int32_t {
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Indexed = 1,
    kAudioUnitParameterUnit_Boolean = 2,
    kAudioUnitParameterUnit_Percent = 3,
    kAudioUnitParameterUnit_Seconds = 4,
    kAudioUnitParameterUnit_Hertz = 8,
    kAudioUnitParameterUnit_Cents = 9,
    kAudioUnitParameterUnit_RelativeSemiTones = 10,
    kAudioUnitParameterUnit_MIDINoteNumber = 11,
    kAudioUnitParameterUnit_Decibels = 13,
    kAudioUnitParameterUnit_LinearGain = 14,
    kAudioUnitParameterUnit_MixerFaderCurve1 = 17,
    kAudioUnitParameterUnit_Pan = 18,
    kAudioUnitParameterUnit_BPM = 22,
    kAudioUnitParameterUnit_Beats = 23,
    kAudioUnitParameterUnit_Milliseconds = 24,
};

// One entry of a plug-in's static parameter table; the parameter id is the entry's index.
// min, max and defaultValue are plain values in the parameter's own unit.
struct QndlParamInfo {
    const char* name;
    int32_t unit;
    float min;
    float max;
    float defaultValue;
};

namespace QN {
// The value names of an enumerated parameter: a static array that lives as long as the module.
struct ValueStrings {
    const char* const* names;
    uint32_t count;
};

template <size_t N>
constexpr ValueStrings MakeValueStrings(const char* const (&names)[N]) {
    return ValueStrings{names, static_cast<uint32_t>(N)};
}
} // namespace QN

// The value of the parameter-string property: the plug-in's display text for one value.
// outString points to static text owned by the plug-in (never freed by the caller).
struct AudioUnitParameterStringFromValue {
    uint32_t inParamID;
    const float* inValue; // none: the parameter's current value
    const char* outString;
};

// Size of the text buffers that parameter display and label operations write into (bytes).
constexpr size_t kParameterTextSize = 128;
