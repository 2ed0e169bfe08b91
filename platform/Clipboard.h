#pragma once
// The system clipboard, for texts the plug-ins copy (the Learner's parameter addresses). Until an
// editor's X connection serves the CLIPBOARD selection through a writer it installs, what is put
// here stays in the process, where ClipboardText reads it back (the test form).
#include <cstddef>
#include <string>

namespace QN {

// Puts units UTF-16 code units on the clipboard in place of what it held; true when taken.
using ClipboardWriter = bool (*)(const char16_t* units, size_t count);

// Installs the writer; none goes back to the in-process clipboard. Any thread.
void SetClipboardWriter(ClipboardWriter writer);

// Clears the clipboard and puts the text on it (through the writer when one is installed).
// Main thread.
bool PutClipboardText(const char16_t* units, size_t count);

// The text last put on the in-process clipboard. Any thread.
std::u16string ClipboardText();

} // namespace QN
