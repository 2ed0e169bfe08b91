# Virtual MIDI destinations and the MIDI sender: the receive procedure and the packet list on
# their own, then ports on the MIDI service (without a service those cases skip). Label "midi":
# scripts/test runs these one at a time with a JACK server of its own where there is no ALSA
# sequencer, and every other test without it.
tl_add_test(midi_test SOURCES midi_test.cpp support/AllocationCounter.cpp LIBS tl_runtime LABELS midi)
