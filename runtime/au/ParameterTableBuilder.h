#pragma once
// Builds a plug-in's parameter table as data, with names generated where they follow a pattern
// ("Output 1 Offset" .. "Output 6 Velocity"): the names live beside the entries for as long as the
// table does. A plug-in's table is one static object derived from it, filled in its constructor.
#include "runtime/au/AudioUnitTypes.h"

#include <cstddef>
#include <cstdio>

namespace QN {

template <int Count>
struct ParameterTableBuilder {
    static constexpr size_t kNameCapacity = 32; // bytes per generated name, NUL included

    char names[Count][kNameCapacity] = {};
    QndlParamInfo infos[Count] = {};

    void Set(int id, int32_t unit, float min, float max, float defaultValue) {
        infos[id] = {names[id], unit, min, max, defaultValue};
    }
    template <class... Args>
    void Name(int id, const char* format, Args... args) {
        std::snprintf(names[id], kNameCapacity, format, args...);
    }
    void Fixed(int id, const char* name, int32_t unit, float min, float max, float defaultValue) {
        Name(id, "%s", name);
        Set(id, unit, min, max, defaultValue);
    }
};

} // namespace QN
