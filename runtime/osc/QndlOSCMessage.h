#pragma once
// One parsed group of a "/qndl/" address: which instance (by GUID, or by OSC name and LUID) and
// which parameter (by index or space-free name) one float argument sets.
#include <cstdint>

struct QndlOSCMessage {
    const char* oscName;       // the plug-in type's OSC name, or none when instanceNumber is a GUID
    int32_t instanceNumber;    // GUID without oscName; with it the LUID, or -1 for every instance
    const char* parameterName; // space-free parameter name, or none
    int32_t parameterIndex;    // used when parameterName is none
    int32_t parameterOffset;   // added to the parameter's index ("+multi1": n - 1)
};
