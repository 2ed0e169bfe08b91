#pragma once

namespace QndlTidelockGlobals {

// The host's transport as read once per block.
struct HostTiming {
    bool playing = true;   // true when the block has no process context at all
    double tempo = 0.0;    // quarter notes per minute; 0 when the host gives none
    double position = 0.0; // quarter notes; 0 when the host gives none
};

} // namespace QndlTidelockGlobals
