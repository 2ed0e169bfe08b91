# The Quantizer on the object itself.
tl_add_test(quantizer_test SOURCES quantizer_test.cpp LIBS tl_plugin_quantizer tl_host)
