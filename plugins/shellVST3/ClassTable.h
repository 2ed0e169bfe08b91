#pragma once
// Every class of the suite in the order hosts see them. A row without a create function
// belongs to a plug-in that is not built, and is not registered.
#include "pluginterfaces/base/funknown.h"
#include "TidelockVersion.h"

#include <cstddef>

namespace QndlShell {

struct ClassRow {
    const char* name;
    const char* subCategory; // "Fx" or "Instrument"
    const Steinberg::FUID* cid;
    Steinberg::FUnknown* (*create)(void* context);
};

extern const ClassRow kClassTable[];
extern const size_t kClassTableSize;

constexpr const char* kClassVersion = QN::kVersionText;
constexpr const char* kClassSdkVersion = "VST 3.6.6";

} // namespace QndlShell
