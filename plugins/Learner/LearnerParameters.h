#pragma once
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/base/QndlPreset.h"

#include <cstdint>

namespace QndlTidelockLearner {

enum ParameterId : int { kOSCPortOffset = 0, kSendOSC, kParameterCount };

// Values of "Send OSC": off, or the address style of the broadcast.
enum SendOSCMode : int { kSendOff = 0, kSendLong, kSendCompact, kSendShort };

// The plug-in's own properties (global scope).
enum : uint32_t {
    kOSCEndpointProperty = 64110,        // text: the OSC destination
    kMIDILearnProperty = 64130,          // one byte: the suite's learn switch
    kClearMappingProperty = 64131,       // write one byte: forget the last touched parameter's mapping
    kClearAllMappingsProperty = 64132,   // write one byte: forget every mapping, once confirmed
    kCopyLongOSCPathProperty = 64133,    // write one byte: the last touched parameter's address ...
    kCopyCompactOSCPathProperty = 64134, // ... in each style, on the clipboard
    kCopyShortOSCPathProperty = 64135,
};

extern const QndlParamInfo astParamInfos[kParameterCount];
extern const QndlPreset qnPresets[1];
extern const char* const kSendOSCNames[4];

} // namespace QndlTidelockLearner
