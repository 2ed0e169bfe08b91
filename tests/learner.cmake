# The Learner: its state with the suite's MIDI mappings, mapped controllers, parameter broadcasts
# at a loopback listener, the clipboard layer's in-process form and the confirmation alert.
tl_add_test(learner_test SOURCES learner_test.cpp support/AllocationCounter.cpp LIBS tl_plugin_learner tl_plugin_dc tl_host)
