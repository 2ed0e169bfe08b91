#pragma once
// The doors every caller uses to reach a plug-in's numbered properties: editors, layout scripts,
// the instance registry, OSC and the plug-ins themselves. Property 16 (value strings) is answered
// here; every other id goes to the plug-in's GetPropertyInfo / GetProperty / SetProperty, and a
// successful write is told to the property's listeners on the writer's thread.
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/au/PropertyListenerList.h"

#include <cstdint>
#include <string>

class QndlAuBase;

// size and writable may each be none when the caller does not want them.
OSStatus AudioUnitGetPropertyInfo(QndlAuBase* plugin, uint32_t id, uint32_t scope, uint32_t element, uint32_t* size,
                                  uint8_t* writable);
// *size is the caller's buffer size in bytes; a buffer smaller than the property's size is
// refused (-10878). *size then holds the property's size, on success and on that refusal.
// Property 16 writes a const QN::ValueStrings* the caller does not release; a parameter without
// value strings answers 0 and leaves the caller's pointer as it was.
OSStatus AudioUnitGetProperty(QndlAuBase* plugin, uint32_t id, uint32_t scope, uint32_t element, void* data,
                              uint32_t* size);
OSStatus AudioUnitSetProperty(QndlAuBase* plugin, uint32_t id, uint32_t scope, uint32_t element, const void* data,
                              uint32_t size);
OSStatus AudioUnitAddPropertyListener(QndlAuBase* plugin, uint32_t id, AudioUnitPropertyListenerProc proc,
                                      void* userData);
// Removes every listener of id with that procedure, whatever its user data.
OSStatus AudioUnitRemovePropertyListenerWithUserData(QndlAuBase* plugin, uint32_t id,
                                                     AudioUnitPropertyListenerProc proc, void* userData);
// Removes only the listeners of id with both that procedure and that user data, so that one
// element's removal leaves other elements listening with the same procedure.
OSStatus AudioUnitRemovePropertyListenerExactly(QndlAuBase* plugin, uint32_t id, AudioUnitPropertyListenerProc proc,
                                                void* userData);

namespace QN {
// The text of a string property value of size bytes: up to its first NUL, or all size bytes
// when the writer sent none.
std::string PropertyString(const void* data, uint32_t size);
} // namespace QN
