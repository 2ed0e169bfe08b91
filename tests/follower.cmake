# The Follower on the object itself.
tl_add_test(follower_test SOURCES follower_test.cpp LIBS tl_plugin_follower tl_host)
