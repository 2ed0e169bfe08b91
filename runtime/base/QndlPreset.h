#pragma once
// One entry of a plug-in's static preset table: a name and the plain values of the first
// valueCount table parameters; the rest take the table defaults.
#include <cstdint>

struct QndlPreset {
    const char* name;
    int32_t valueCount;
    const float* values;
};
