/*
 * Checks the pointers of property calls coming from outside and passes the calls on to the plug-in
 * object. Value strings are fetched through GetParameterValueStrings, where element carries the
 * parameter index; any other read asks GetPropertyInfo for the size first and calls GetProperty
 * only once the buffer is known to be large enough. A write goes to SetProperty, and listeners
 * hear of it only after that succeeded.
 */
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/au/QndlAuBase.h"

#include <cstring>

namespace {
// The value of this property is the pointer itself, so its size does not depend on the number of
// names.
constexpr uint32_t kValueStringsSize = sizeof(const QN::ValueStrings*);
} // namespace

OSStatus AudioUnitGetPropertyInfo(QndlAuBase* plugin, uint32_t id, uint32_t scope, uint32_t element, uint32_t* size,
                                  uint8_t* writable) {
    if (!plugin)
        return kAudioUnitErr_InvalidParameter;
    if (id == kParameterValueStringsProperty) {
        // The result is not looked at, so success here does not prove that the parameter has
        // names. Overrides must accept the null out passed here.
        plugin->GetParameterValueStrings(scope, element, nullptr);
        if (size)
            *size = kValueStringsSize;
        if (writable)
            *writable = 0;
        return kAudioNoError;
    }
    // Filled locally so that a refusal leaves the caller's size and writable untouched.
    uint32_t propertySize = 0;
    uint8_t propertyWritable = 0;
    const OSStatus status = plugin->GetPropertyInfo(id, scope, element, propertySize, propertyWritable);
    if (status != kAudioNoError)
        return status;
    if (size)
        *size = propertySize;
    if (writable)
        *writable = propertyWritable;
    return kAudioNoError;
}

OSStatus AudioUnitGetProperty(QndlAuBase* plugin, uint32_t id, uint32_t scope, uint32_t element, void* data,
                              uint32_t* size) {
    if (!plugin || !data || !size)
        return kAudioUnitErr_InvalidParameter;
    if (id == kParameterValueStringsProperty) {
        if (*size < kValueStringsSize) {
            *size = kValueStringsSize;
            return kAudioUnitErr_InvalidParameter;
        }
        // Callers set their pointer to none first and test it afterwards.
        const QN::ValueStrings* strings = nullptr;
        if (plugin->GetParameterValueStrings(scope, element, &strings) == kAudioNoError && strings)
            std::memcpy(data, &strings, sizeof(strings));
        *size = kValueStringsSize;
        return kAudioNoError;
    }
    uint32_t needed = 0;
    uint8_t writable = 0;
    const OSStatus info = plugin->GetPropertyInfo(id, scope, element, needed, writable);
    if (info != kAudioNoError)
        return info;
    // GetProperty is told no buffer size, so this test is what keeps it from writing past data. A
    // 4-byte buffer for an 8-byte property gets 8 in *size and no data.
    if (*size < needed) {
        *size = needed;
        return kAudioUnitErr_InvalidParameter;
    }
    const OSStatus status = plugin->GetProperty(id, scope, element, data);
    if (status == kAudioNoError)
        *size = needed;
    return status;
}

OSStatus AudioUnitSetProperty(QndlAuBase* plugin, uint32_t id, uint32_t scope, uint32_t element, const void* data,
                              uint32_t size) {
    // Null data passes when size is 0, so SetProperty overrides can receive a null pointer.
    if (!plugin || (!data && size > 0))
        return kAudioUnitErr_InvalidParameter;
    const OSStatus status = plugin->SetProperty(id, scope, element, data, size);
    if (status != kAudioNoError)
        return status;
    plugin->NotifyPropertyListeners(id, scope, element);
    return kAudioNoError;
}

OSStatus AudioUnitAddPropertyListener(QndlAuBase* plugin, uint32_t id, AudioUnitPropertyListenerProc proc,
                                      void* userData) {
    if (!plugin || !proc)
        return kAudioUnitErr_InvalidParameter;
    return plugin->AddPropertyListener(id, proc, userData);
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(QndlAuBase* plugin, uint32_t id,
                                                     AudioUnitPropertyListenerProc proc, void*) {
    if (!plugin)
        return kAudioUnitErr_InvalidParameter;
    return plugin->RemovePropertyListener(id, proc);
}

namespace QN {
std::string PropertyString(const void* data, uint32_t size) {
    if (!data || size == 0)
        return {};
    const char* text = static_cast<const char*>(data);
    // The search is bounded by size because the writer may send no NUL: the 4 bytes "ab", NUL, "x"
    // give "ab", while "abcd" gives all four.
    const void* nul = std::memchr(text, '\0', size);
    return std::string(text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size);
}
} // namespace QN

OSStatus AudioUnitRemovePropertyListenerExactly(QndlAuBase* plugin, uint32_t id, AudioUnitPropertyListenerProc proc,
                                                void* userData) {
    if (!plugin)
        return kAudioUnitErr_InvalidParameter;
    // This method is not virtual, so an override of RemovePropertyListener does not see the call.
    // Success is returned even when nothing matched.
    plugin->RemovePropertyListenerWithUserData(id, proc, userData);
    return kAudioNoError;
}
