# Virtual MIDI destinations and the MIDI sender: the receive procedure and the packet list on
# their own, then ports on the MIDI service (scripts/test starts a JACK server where there is no
# ALSA sequencer; without a service those cases skip).
tl_add_test(midi_test SOURCES midi_test.cpp support/AllocationCounter.cpp LIBS tl_runtime)
