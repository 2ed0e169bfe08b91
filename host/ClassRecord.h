#pragma once
// Plain records of what a module's factory says about itself and its classes.
#include <array>
#include <cstdint>
#include <string>

namespace TLHost {

// The factory's own information (PFactoryInfo).
struct FactoryRecord {
    std::string vendor;
    std::string url;
    std::string email;
    int32_t flags = 0;
};

// One class of the factory (PClassInfo2 when the factory offers IPluginFactory2, else
// PClassInfo with the IPluginFactory2-only fields left empty).
struct ClassRecord {
    int32_t index = 0;             // position in the factory's class enumeration
    std::array<uint8_t, 16> cid{}; // the class id's 16 bytes, in order
    int32_t cardinality = 0;
    std::string category; // such as "Audio Module Class"
    std::string name;
    uint32_t classFlags = 0;
    std::string subCategories; // such as "Fx" or "Instrument"
    std::string vendor;
    std::string version;
    std::string sdkVersion;

    // The 16 bytes as 32 upper-case hexadecimal digits, in order.
    std::string cidString() const;
};

} // namespace TLHost
