#pragma once
// The unique ids of this process's virtual MIDI destinations: int32 numbers, none used twice at
// once. A new destination draws a random one, so that an id saved with a project is unlikely to
// be held by another destination when the project is loaded again. Any thread; one lock.
#include <cstdint>

namespace QN {

// Takes a fresh id that no live destination holds (never 0).
int32_t TakeNewMidiUniqueId();
// Takes id when no live destination holds it (0 is never taken); false when it is held.
bool TakeMidiUniqueId(int32_t id);
// Gives id back; ids not held are ignored.
void ReleaseMidiUniqueId(int32_t id);

} // namespace QN
