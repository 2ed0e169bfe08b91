# The bundle's Lua stays its own when the host exports another Lua's functions. Needs the
# shipped (non-sanitized) build, made here as a small sub-build of this source tree.
include(ExternalProject)
set(TL_ISOLATION_DIR ${CMAKE_CURRENT_BINARY_DIR}/lua-isolation)
ExternalProject_Add(tl_lua_isolation
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/isolation
  BINARY_DIR ${TL_ISOLATION_DIR}
  CMAKE_ARGS -DTL_SOURCE_ROOT=${PROJECT_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release -DTIDELOCK_SANITIZE=OFF
             -DTIDELOCK_TESTS=OFF -DTIDELOCK_BENCH=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j8 --target Tidelock isolation_loader poison_lua
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
add_test(NAME LuaIsolation.ScriptsRunBesideAForeignLua
  COMMAND ${TL_ISOLATION_DIR}/isolation_loader ${TL_ISOLATION_DIR}/libpoison_lua.so ${TL_ISOLATION_DIR}/Tidelock.vst3)
set_tests_properties(LuaIsolation.ScriptsRunBesideAForeignLua PROPERTIES TIMEOUT 120)
