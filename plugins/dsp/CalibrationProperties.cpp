/*
 * Answers reads and writes of the calibration properties by copying between the records and the
 * caller's buffers. A reader first asks for the size, then passes a buffer of at least that size,
 * because the getters receive no length to check. The setters do receive one and settle whether
 * the input is acceptable before they change the record. The table and flags are answered as
 * pointers to the live arrays, not as copies.
 */
#include "plugins/dsp/CalibrationProperties.h"

#include <cmath>
#include <cstring>

namespace QndlTidelockGlobals {

int32_t GetCalibrationTablePropertyInfo(uint32_t id, const CalibrationTable& table, uint32_t& size, uint8_t& writable) {
    switch (id) {
    case kCalibrationTableProperty:
    case kCalibratedFlagsProperty:
        // The value is the pointer itself, hence its size and not that of the array. Not writable
        // means the pointer can't be replaced; the entries behind it can still be changed through
        // it.
        size = sizeof(void*);
        writable = 0;
        return kPropertyNoError;
    case kCalibrationSizeProperty:
        size = sizeof(int32_t);
        writable = 0;
        return kPropertyNoError;
    case kCalibrationNameProperty:
        // This follows the current name, so a size asked for before a name change may be too small
        // afterwards.
        size = CalibrationNamePropertySize(table.Name());
        writable = 1;
        return kPropertyNoError;
    default: return kPropertyInvalidProperty;
    }
}

int32_t GetCalibrationTableProperty(uint32_t id, CalibrationTable& table, void* data) {
    // The id is tested before the buffer, so an unknown id with a null buffer reports the invalid
    // property and not the invalid parameter.
    if (id != kCalibrationTableProperty && id != kCalibratedFlagsProperty && id != kCalibrationSizeProperty &&
        id != kCalibrationNameProperty) {
        return kPropertyInvalidProperty;
    }
    if (data == nullptr)
        return kPropertyInvalidParameter;
    switch (id) {
    case kCalibrationTableProperty: {
        CalibrationEntry* entries = table.Entries();
        // Copies the address, not the entries; memcpy also asks no particular alignment of the
        // caller's buffer.
        std::memcpy(data, &entries, sizeof entries);
        return kPropertyNoError;
    }
    case kCalibratedFlagsProperty: {
        uint8_t* flags = table.Flags();
        std::memcpy(data, &flags, sizeof flags);
        return kPropertyNoError;
    }
    case kCalibrationSizeProperty: {
        const int32_t count = kCalibrationEntryCount;
        std::memcpy(data, &count, sizeof count);
        return kPropertyNoError;
    }
    // Only the name id gets this far, as the test at the top has turned away other ids.
    default: return GetCalibrationNameProperty(table.Name(), data);
    }
}

uint32_t CalibrationNamePropertySize(const std::string& name) { return static_cast<uint32_t>(name.size() + 1); }

int32_t GetCalibrationNameProperty(const std::string& name, void* data) {
    if (data == nullptr)
        return kPropertyInvalidParameter;
    std::memcpy(data, name.c_str(), name.size() + 1);
    return kPropertyNoError;
}

int32_t SetCalibrationNameProperty(std::string& name, const void* data, uint32_t size) {
    if (data == nullptr)
        return kPropertyInvalidParameter;
    const char* text = static_cast<const char*>(data);
    // The search stops at size bytes, so text without a zero is taken whole. Five bytes holding
    // "ab", a zero and "cd" give a length of 2; a size of 0 gives an empty name.
    const void* end = std::memchr(text, 0, size);
    const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : size;
    name.assign(text, length);
    return kPropertyNoError;
}

int32_t SetCalibrationSetProperty(CalibrationSet& set, const void* data, uint32_t size) {
    if (data == nullptr || size < sizeof(CalibrationSet))
        return kPropertyInvalidParameter;
    // Checked and adjusted in a local copy, so a refused count leaves the caller's set as it was.
    // Bytes beyond the struct's size are ignored.
    CalibrationSet incoming;
    std::memcpy(&incoming, data, sizeof incoming);
    if (incoming.count < 0 || incoming.count > kCalibrationSetCapacity)
        return kPropertyInvalidParameter;
    // Covers the whole array, including values at and above count.
    for (float& v : incoming.value) {
        if (!std::isfinite(v))
            v = 0.0f;
    }
    set = incoming;
    return kPropertyNoError;
}

const char* BuiltInCalibrationName(uint32_t id) {
    if (id == kHalvardCalibrationProperty)
        return "<Halvard Calibration>";
    if (id == kDunnetCalibrationProperty)
        return "<Dunnet Calibration>";
    return nullptr;
}

} // namespace QndlTidelockGlobals
