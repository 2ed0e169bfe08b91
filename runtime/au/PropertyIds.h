/*
 * Names the property numbers as unscoped uint32_t constants that fit the id argument of the
 * property calls directly; the numbers have gaps (64012 is skipped), so they cannot serve as array
 * indices.
 */
#pragma once
// Numbered properties every plug-in answers through the property channel.
#include <cstdint>

enum : uint32_t {
    kParameterValueStringsProperty = 16,
    kParameterStringFromValueProperty = 33,
    kDataToGuiProperty = 64001,
    kPrimaryAppSupportNameProperty = 64002,
    kSecondaryAppSupportNameProperty = 64003,
    kOSCNameProperty = 64004,
    kOSCParameterNamesProperty = 64005,
    kOSCHelperProperty = 64006,
    kParameterCountProperty = 64007,
    kReapplyOSCPortOffsetProperty = 64008,
    kOSCPortOffsetProperty = 64009,
    kParameterTableProperty = 64010,
    kGuiFilenameProperty = 64011,
    kNeedToSaveUIDsProperty = 64013,
    kAlwaysFalseProperty = 64140,
};
