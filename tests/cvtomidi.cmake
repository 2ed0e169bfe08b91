# CV To MIDI: the kernel on its own, then the plug-in sending to a MIDI port of the test's own on
# the MIDI service (label "midi": run one at a time with the JACK server scripts/test starts).
tl_add_test(cvtomidi_test SOURCES cvtomidi_test.cpp LIBS tl_plugin_cvtomidi)
tl_add_test(cvtomidi_midi_test SOURCES cvtomidi_midi_test.cpp LIBS tl_plugin_cvtomidi tl_host LABELS midi)
