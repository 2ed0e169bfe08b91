#pragma once
// Where the MIDI-out engine and the gate groups find their parameters in an expander
// controller's table, and what differs between the Halvard and Corvel controllers' frames.
#include "plugins/expander/ExpanderFrame.h"
#include "plugins/expander/SerialTiming.h"

namespace QndlTidelockExpanderController {

struct ExpanderControllerLayout {
    // MIDI-out engine
    int byte1;           // "Byte 1"; "Byte 2", "Byte 3" follow
    int bytes;           // "Bytes"
    int send;            // "Send"
    int midiOutChannel;  // "MIDI Out MIDI Channel"
    int midiOutOutput;   // "MIDI Out Output"
    int midiOutClock;    // "MIDI Out Clock"
    int clockSwing;      // "MIDI Clock Swing"
    int clockSwingType;  // "MIDI Clock Swing Type"
    int clockOffset;     // "MIDI Clock Offset"
    int channelise;      // "MIDI Out Channelise"
    int polyphony;       // "MIDI Out Polyphony"
    int useSpp;          // "Use MIDI SPP"
    int matchNoteOffs;   // "Match Note Offs"
    int delayStartSlice; // "Delay Start Slice"
    int delayStopSlice;  // "Delay Stop Slice"
    int testSignal;      // "Test Signal": while not 0 no serial line moves
    // Gate groups: group n (0-based), gate k, accent a at first + stride * n + k
    int groupCount;
    int firstGroupChannel;  // stride 2
    int firstGroupBaseNote; // stride 2
    int firstTriggerLength; // stride 8
    int firstAccent;        // stride 4
    // Frame
    QndlTidelockExpander::FrameLayout frame;
    QndlTidelockExpander::SerialTiming timing;
    int gateCount; // 40 Halvard, 48 Corvel

    constexpr int GroupChannel(int n) const { return firstGroupChannel + 2 * n; }
    constexpr int GroupBaseNote(int n) const { return firstGroupBaseNote + 2 * n; }
    constexpr int TriggerLength(int n, int k) const { return firstTriggerLength + 8 * n + k; }
    constexpr int Accent(int n, int a) const { return firstAccent + 4 * n + a; }
};

} // namespace QndlTidelockExpanderController
