tl_add_bench(follower_bench SOURCES follower_bench.cpp LIBS tl_host)
add_dependencies(follower_bench Tidelock)
