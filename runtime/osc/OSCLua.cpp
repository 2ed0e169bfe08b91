// The OSC functions of the script APIs: sendOSC and the OSC path registrations.
//
// Each function checks its arguments first (a check may raise, unwinding with longjmp), and only
// then calls C++ code that returns normally with a status; no C++ object with a destructor is
// alive when an error is raised.
#include "runtime/osc/OSCHelper.h"

#include "runtime/au/AudioUnitTypes.h"
#include "runtime/lua/LuaApi.h"
#include "runtime/lua/LuaMIDIHelper.h"
#include "runtime/osc/OSCAddress.h"
#include "runtime/osc/OSCSend.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace QN {

namespace {

// Size of the buffer in which SendFromLua leaves its error text. LuaSendOSC owns it as a plain
// array, so raising the error past it skips no destructor.
constexpr size_t kErrorBytes = 256;

// Names a Lua type for the error texts. The results are string literals, so nothing has to be
// freed when the error unwinds; numbers and strings fall under "value".
const char* TypeName(int type) {
    switch (type) {
    case LUA_TBOOLEAN: return "boolean";
    case LUA_TTABLE: return "table";
    case LUA_TFUNCTION: return "function";
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA: return "userdata";
    case LUA_TTHREAD: return "thread";
    case LUA_TNIL: return "nil";
    default: return "value";
    }
}

// Builds and sends the packet of sendOSC; false with a text in error on any failure. The table's
// elements were checked before, so nothing here raises a Lua error.
bool SendFromLua(lua_State* L, const char* address, const char* path, const char* types, int table, size_t count,
                 char (&error)[kErrorBytes]) {
    // Everything with a destructor lives inside this function, and every std::exception, such as
    // oscpack's when a packet outgrows its buffer, becomes text here. A C++ exception must not
    // travel on through Lua's frames.
    try {
        IpEndpointName endpoint;
        if (!ResolveOSCAddress(address, endpoint)) {
            // The fixed text takes 37 characters and the address at most 200, so the message fits
            // in the 256 bytes.
            std::snprintf(error, sizeof(error), "address does not resolve in sendOSC: %.200s", address);
            return false;
        }
        ReplyPacket packet(path);
        osc::OutboundPacketStream& stream = packet.Stream();
        // Lua counts elements from 1 and the format string from 0, hence types[i - 1]. With {1,
        // 2.5} and "if", the first goes out as int32 1 and the second as float 2.5.
        for (size_t i = 1; i <= count; ++i) {
            lua::rawgeti(L, table, static_cast<int>(i));
            // The order of these tests matters: isnumber also accepts a string that reads as a
            // number, so "12" is sent as a number and only other strings reach the last branch.
            // 'i' is the one format letter with an effect; under any other letter, or without a
            // format, a number goes out as a float.
            if (lua::type(L, -1) == LUA_TNIL)
                stream << osc::OscNil;
            else if (lua::isnumber(L, -1) && types && types[i - 1] == 'i')
                stream << static_cast<osc::int32>(lua::tointeger(L, -1));
            else if (lua::isnumber(L, -1))
                stream << LimitToFloat(lua::tonumber(L, -1));
            else
                stream << lua::tostring(L, -1);
            // Popped only after the value was streamed, because the pointer from tostring is sure
            // to hold only while the string is on the stack.
            lua::pop(L, 1);
        }
        TransmitSocket socket;
        packet.Send(socket, endpoint);
        return true;
    } catch (const std::exception& e) {
        std::snprintf(error, sizeof(error), "%s in sendOSC", e.what());
        return false;
    }
}

} // namespace

// Called as (address, path), (address, path, table) or (address, path, format, table); the
// argument count alone tells the forms apart. Without a table the message has no arguments.
int OSCHelper::LuaSendOSC(lua_State* L) {
    const char* address = lua::checkstring(L, 1);
    const char* path = lua::checkstring(L, 2);
    const int count = lua::gettop(L);
    int table = 0;
    const char* types = nullptr;
    size_t typesLength = 0;
    if (count == 3) {
        lua::checktype(L, 3, LUA_TTABLE);
        table = 3;
    } else if (count == 4) {
        types = lua::A().checklstring(L, 3, &typesLength);
        lua::checktype(L, 4, LUA_TTABLE);
        table = 4;
    }
    const size_t elements = table ? lua::objlen(L, table) : 0;
    // One letter per element is what keeps types[i - 1] in SendFromLua inside the string: "if"
    // fits {1, 2.5}, while "i" raises an error.
    if (types && typesLength != elements)
        return lua::Error(L, "format string length mismatch in sendOSC");
    // A separate pass over the elements, before any C++ object exists, so a wrong type can raise
    // here. SendFromLua then meets only nil, numbers and strings.
    for (size_t i = 1; i <= elements; ++i) {
        lua::rawgeti(L, table, static_cast<int>(i));
        const int type = lua::type(L, -1);
        if (type != LUA_TNIL && type != LUA_TNUMBER && type != LUA_TSTRING)
            return lua::Error(L, "unhandled argument type in sendOSC: %s", TypeName(type));
        lua::pop(L, 1);
    }
    char error[kErrorBytes] = {};
    if (!SendFromLua(L, address, path, types, table, elements, error))
        return lua::Error(L, "%s", error);
    return 0;
}

// Works in two phases: the Lua phase resolves every parameter to a checked index and may raise,
// then the C++ phase builds the registration and adds it under the lock without calling Lua.
int OSCHelper::RegisterOSCPathForParameter(lua_State* L, bool normalized) {
    const char* path = lua::checkstring(L, 1);
    const bool list = lua::type(L, 2) == LUA_TTABLE;
    const size_t count = list ? lua::objlen(L, 2) : 1;
    // The indices live in Lua memory, so an error raised below leaks nothing.
    auto* indices = static_cast<int32_t*>(lua::newuserdata(L, (count > 0 ? count : 1) * sizeof(int32_t)));
    for (size_t i = 0; i < count; ++i) {
        if (list)
            lua::rawgeti(L, 2, static_cast<int>(i + 1));
        else
            lua::pushvalue(L, 2);
        int32_t index = 0;
        // Numbers, and strings that read as numbers, are taken as indices; other strings are
        // looked up as parameter names.
        if (lua::isnumber(L, -1))
            index = lua::tointeger(L, -1);
        else if (lua::type(L, -1) == LUA_TSTRING)
            index = LuaMIDIHelper::getParam(L, lua::tostring(L, -1));
        else
            return lua::Error(L, "parameter not found: '%s'", TypeName(lua::type(L, -1)));
        // The second phase indexes m_parameterTable without another check, so each index has to be
        // within the table here.
        if (index < 0 || index >= m_parameterCount)
            return lua::Error(L, "parameter out of range: %d", index);
        indices[i] = index;
        lua::pop(L, 1);
    }

    // The outcome leaves the try block as a plain value, so the vector and the lock are gone
    // before an error is raised below.
    enum { kAdded, kInconsistent, kNoMemory } result = kAdded;
    try {
        std::vector<RegisteredPathParam> registration;
        for (size_t i = 0; i < count; ++i) {
            // Normalized paths map 0..1 onto the parameter's range. With min -12 and max 12 the
            // offset is -12 and the scale 24, so an argument of 0.5 means -12 + 0.5 * 24 = 0.
            // Otherwise offset 0 and scale 1 pass the argument through as a plain value.
            const QndlParamInfo& info = m_parameterTable[indices[i]];
            registration.push_back(normalized ? RegisteredPathParam{indices[i], info.min, info.max - info.min}
                                              : RegisteredPathParam{indices[i], 0.0f, 1.0f});
        }
        std::lock_guard<std::mutex> lock(m_pathLock);
        const auto first = m_registeredParamPaths.find(path);
        // All registrations of one path have the same number of parameters; comparing with the
        // first is enough, as each later one had to match it. A mismatch is reported and not
        // added. The upper_bound hint places a new entry after its equals, in order of
        // registration.
        if (first != m_registeredParamPaths.end() && first->second.size() != registration.size())
            result = kInconsistent;
        else
            m_registeredParamPaths.emplace_hint(m_registeredParamPaths.upper_bound(path), path,
                                                std::move(registration));
    } catch (const std::bad_alloc&) {
        result = kNoMemory;
    }
    if (result == kInconsistent)
        LuaMIDIHelper::LuaError(L, "inconsistent sizes in RegisterOSCPathForParameter\n");
    else if (result == kNoMemory)
        return lua::Error(L, "not enough memory");
    return 0;
}

// The map holds only an integer reference; the function itself is kept alive by the Lua registry.
int OSCHelper::RegisterOSCPathForFunction(lua_State* L) {
    const char* path = lua::checkstring(L, 1);
    if (!lua::isfunction(L, 2))
        return lua::Error(L, "second argument to registerOSCPathForFunction is not a function");
    // ref pops the value it stores, so it gets a copy pushed on top, whatever further arguments
    // the script passed.
    lua::pushvalue(L, 2);
    // Taken before the lock, since ref can raise on lack of memory and a longjmp would leave
    // m_pathLock held.
    const int ref = lua::ref(L, LUA_REGISTRYINDEX);
    bool added = false;
    try {
        std::lock_guard<std::mutex> lock(m_pathLock);
        m_registeredFunctionPaths.emplace_hint(m_registeredFunctionPaths.upper_bound(path), path, ref);
        added = true;
    } catch (const std::bad_alloc&) {
        added = false;
    }
    // Without the unref the function would stay in the registry under a number nobody knows. The
    // lock is already released here.
    if (!added) {
        lua::unref(L, LUA_REGISTRYINDEX, ref);
        return lua::Error(L, "not enough memory");
    }
    return 0;
}

} // namespace QN
