# The Voice Controller's voice kernel on its own: the executable links the kernel library and
# nothing of the runtime, so it also proves the kernel needs none.
tl_add_test(voice_kernel_test SOURCES voice_kernel_test.cpp LIBS tl_voice_kernel)
