#pragma once
// A plug-in object's state blob as the host stores it, and back.
#include "runtime/au/QndlAuBase.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <vector>

namespace TLTest {

inline std::vector<char> SaveBlob(QndlAuBase* plugin) {
    Steinberg::MemoryStream stream;
    EXPECT_EQ(plugin->getState(&stream), Steinberg::kResultOk);
    return std::vector<char>(stream.getData(), stream.getData() + stream.getSize());
}

inline Steinberg::tresult LoadBlob(QndlAuBase* plugin, const std::vector<char>& blob) {
    Steinberg::MemoryStream stream(const_cast<char*>(blob.data()), static_cast<Steinberg::TSize>(blob.size()));
    return plugin->setState(&stream);
}

} // namespace TLTest
