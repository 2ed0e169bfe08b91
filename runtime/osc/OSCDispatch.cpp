// The OSC server's handling of received packets: routing, the command set and its replies, and
// the calls into the MIDI scripts. Everything here runs on the receive task, one message at a
// time; an error ends the handling of one message and prints one line.
#include "runtime/osc/OSCHelper.h"

#include "runtime/au/AudioUnitTypes.h"
#include "runtime/au/QndlAuBase.h"
#include "runtime/lua/LuaApi.h"
#include "runtime/lua/LuaMIDIHelper.h"
#include "runtime/osc/OSCAddress.h"
#include "runtime/osc/OSCPacketCheck.h"
#include "runtime/osc/OSCSend.h"
#include "TidelockVersion.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace QN {

namespace {

// Ends the handling of the current message: ProcessMessage catches the exception and prints the
// text. What a handler did before the throw is not undone.
[[noreturn]] void Fail(const char* text) { throw std::runtime_error(text); }

// Throws rather than hand back an endpoint that did not resolve, so callers can send without a
// further test. The lookup may wait for name service, so it must not run under a lock;
// RegisterUpdate calls it before taking m_listenerLock.
IpEndpointName ReplyEndpoint(const char* address) {
    IpEndpointName endpoint;
    if (!ResolveOSCAddress(address, endpoint))
        Fail("reply address does not resolve");
    return endpoint;
}

// Uses a socket for this one packet; GetAll and GetAllRegistered, which may send many, keep one
// socket for their whole loop instead.
void SendReply(const IpEndpointName& endpoint, ReplyPacket& packet) {
    TransmitSocket socket;
    packet.Send(socket, endpoint);
}

// ---------------------------------------------------------------------------------------------
// Script calls. The Lua work runs inside a protected C call, so no Lua error (a metamethod of the
// globals, memory) can reach the panic handler; the frames inside it hold only plain data.

struct LuaArgument {
    char tag; // 'n' number, 's' string, 'T', 'F', 'N'
    // Read only for 'n', as text is read only for 's'.
    double number;
    const char* text;
};

// The upper limit on results taken from one call. Lua drops those beyond it and fills missing ones
// with nil, which RunScriptCall reads as the end.
constexpr int kCallResults = 16;

// Request and answer of one call, handed through lua::cpcall as a bare pointer. A Lua error can
// leave RunScriptCall by a long jump that runs no destructors, so results go into fixed arrays and
// not into strings or vectors. Callers start from a zeroed struct, which means no name and no
// results wanted.
struct ScriptCall {
    const char* name; // global to call, or none for ref
    int ref;          // registry reference when name is none
    const LuaArgument* arguments;
    int argumentCount;
    int results; // 0 or kCallResults
    // Filled by the call.
    bool refused;
    bool badResult;
    // Neither this nor badResult makes CallScript answer false: the script has already run by
    // then, and ExecOrCall tests both before it replies.
    bool tooLong;
    int resultCount;
    char resultTags[kCallResults]; // 'f' or 's'
    double resultNumbers[kCallResults];
    // Where each 's' result starts in strings; unset for 'f'. Results "ab" and "c" get offsets 0
    // and 3, as each keeps its terminating zero, and stringBytes ends at 5.
    size_t resultOffsets[kCallResults];
    char strings[OSCHelper::kPacketBytes];
    size_t stringBytes;
};

// True for a function written in Lua: the standard library's and our own C functions are not
// reachable from the network.
bool IsScriptFunction(lua_State* L, int index) {
    // index must count from the bottom of the stack: the values pushed below would make a negative
    // index mean another slot by the time pushvalue uses it.
    if (lua::type(L, index) != LUA_TFUNCTION)
        return false;
    const int top = lua::gettop(L);
    bool script = false;
    // getinfo is reached through the registry's table of loaded modules, so a script that clears
    // the global debug does not change the answer. When the library is not loaded, script stays
    // false and the function is refused.
    lua::getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (lua::type(L, -1) == LUA_TTABLE) {
        lua::getfield(L, -1, "debug");
        if (lua::type(L, -1) == LUA_TTABLE) {
            lua::getfield(L, -1, "getinfo");
            if (lua::isfunction(L, -1)) {
                lua::pushvalue(L, index);
                lua::pushstring(L, "S");
                // Protected, so an error in getinfo counts as "not a script function" instead of
                // ending the whole call.
                if (lua::pcall(L, 2, 1, 0) == 0 && lua::type(L, -1) == LUA_TTABLE) {
                    lua::getfield(L, -1, "what");
                    const char* what = lua::type(L, -1) == LUA_TSTRING ? lua::tostring(L, -1) : nullptr;
                    // getinfo reports "Lua" for a function defined in Lua, "C" for a C function
                    // and "main" for the body of a chunk; only the first passes.
                    script = what && std::strcmp(what, "Lua") == 0;
                }
            }
        }
    }
    // Drops whatever the nested tests pushed, however deep they got, so that RunScriptCall can
    // push the arguments directly above the function.
    lua::settop(L, top);
    return script;
}

// Runs as a C function inside CallScript's lua::cpcall, which passes the ScriptCall pointer at
// index 1. It answers 0 because nothing goes back over the Lua stack; the outcome is left in the
// struct.
int RunScriptCall(lua_State* L) {
    auto* call = static_cast<ScriptCall*>(lua::touserdata(L, 1));
    // With the stack emptied, the function lands at index 1, and once lua::call has replaced it,
    // so does the first result.
    lua::settop(L, 0);
    // Lua promises a C function only 20 free slots, while the argument count comes from the
    // message. Three arguments ask for 3 + 16 + 8 = 27: arguments, results, and room for the
    // function and the pushes of IsScriptFunction.
    if (!lua::checkstack(L, call->argumentCount + kCallResults + 8)) {
        call->refused = true;
        return 0;
    }
    if (call->name) {
        lua::getglobal(L, call->name);
        if (!IsScriptFunction(L, 1)) {
            call->refused = true;
            return 0;
        }
    } else {
        lua::rawgeti(L, LUA_REGISTRYINDEX, call->ref);
    }
    for (int i = 0; i < call->argumentCount; ++i) {
        const LuaArgument& a = call->arguments[i];
        switch (a.tag) {
        case 'n': lua::pushnumber(L, a.number); break;
        case 's': lua::pushstring(L, a.text); break;
        case 'T': lua::pushboolean(L, true); break;
        case 'F': lua::pushboolean(L, false); break;
        default: lua::pushnil(L); break;
        }
    }
    // Not protected here: an error in the script unwinds to the lua::cpcall in CallScript, which
    // gets a nonzero status, and the loop below does not run.
    lua::call(L, call->argumentCount, call->results);
    for (int i = 1; i <= call->results; ++i) {
        const int type = lua::type(L, i);
        // The first nil ends the list, so a function returning 1, nil, 3 yields just the 1.
        if (type == LUA_TNIL)
            break;
        // True also for a string that reads as a number, so "12" is answered as the float 12; that
        // is why this test comes before the one for strings.
        if (lua::isnumber(L, i)) {
            call->resultTags[call->resultCount] = 'f';
            call->resultNumbers[call->resultCount] = lua::tonumber(L, i);
        } else if (type == LUA_TSTRING) {
            const char* text = lua::tostring(L, i);
            const size_t length = std::strlen(text);
            // The extra byte is the terminating zero; a text that fills the buffer exactly still
            // fits. The length comes from strlen, so a Lua string with a zero byte inside is cut
            // there.
            if (call->stringBytes + length + 1 > sizeof(call->strings)) {
                call->tooLong = true;
                break;
            }
            std::memcpy(call->strings + call->stringBytes, text, length + 1);
            call->resultTags[call->resultCount] = 's';
            call->resultOffsets[call->resultCount] = call->stringBytes;
            call->stringBytes += length + 1;
        } else {
            // Booleans, tables, functions and the like end up here. Reading stops, and ExecOrCall
            // sends no reply at all, not even with the results already collected.
            call->badResult = true;
            break;
        }
        ++call->resultCount;
    }
    return 0;
}

// The message's arguments from first on as Lua values; text pointers point into the message.
std::vector<LuaArgument> LuaArguments(osc::ReceivedMessageArgumentIterator it,
                                      osc::ReceivedMessageArgumentIterator end) {
    std::vector<LuaArgument> arguments;
    for (; it != end; ++it) {
        LuaArgument a{'N', 0.0, nullptr};
        switch (it->TypeTag()) {
        case osc::INT32_TYPE_TAG: a = {'n', static_cast<double>(it->AsInt32()), nullptr}; break;
        // Lua gets a double, exact for whole numbers up to 2^53; 9007199254740993 arrives as
        // 9007199254740992.
        case osc::INT64_TYPE_TAG: a = {'n', static_cast<double>(it->AsInt64()), nullptr}; break;
        case osc::FLOAT_TYPE_TAG: a = {'n', static_cast<double>(it->AsFloat()), nullptr}; break;
        case osc::DOUBLE_TYPE_TAG: a = {'n', it->AsDouble(), nullptr}; break;
        case osc::STRING_TYPE_TAG: a = {'s', 0.0, it->AsString()}; break;
        case osc::TRUE_TYPE_TAG: a.tag = 'T'; break;
        case osc::FALSE_TYPE_TAG: a.tag = 'F'; break;
        case osc::NIL_TYPE_TAG: a.tag = 'N'; break;
        // One argument of another type, a blob for instance, fails the whole message before any
        // script runs, since callers convert the full list first.
        default: Fail("unhandled argument type to exec");
        }
        arguments.push_back(a);
    }
    return arguments;
}

// Runs one call under the Lua lock and its time limit; false when the state is missing or the
// call failed.
bool CallScript(LuaMIDIHelper* helper, ScriptCall& call) {
    lua_State* L = helper ? helper->LuaInit() : nullptr;
    if (!L)
        return false;
    // Only the flags and counters are reset; array entries from resultCount on mean nothing.
    call.refused = call.badResult = call.tooLong = false;
    call.resultCount = 0;
    call.stringBytes = 0;
    // Stays alive to the end of the function, so the stack is read and restored within the same
    // entry as the call.
    LuaMIDIHelper::ScriptEntry entry(*helper, LuaLimits::kTask);
    const int top = lua::gettop(L);
    const int status = entry.Report(lua::cpcall(L, RunScriptCall, &call), "OSC call");
    // A failed cpcall leaves its error value on the stack; without this each failure would make
    // the stack grow.
    lua::settop(L, top);
    return status == 0 && !call.refused;
}

// The message must have at least count arguments, as the iterator is not checked against the end.
// ExecOrCall ensures this by first reading the same arguments through a stream, which throws when
// one is missing.
osc::ReceivedMessageArgumentIterator Skip(const osc::ReceivedMessage& message, int count) {
    osc::ReceivedMessageArgumentIterator it = message.ArgumentsBegin();
    for (int i = 0; i < count; ++i)
        ++it;
    return it;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Routing

void OSCHelper::ProcessPacket(const char* data, int size, const IpEndpointName& remoteEndpoint) {
    // osc::Exception is caught first because it derives from std::exception, whose handler would
    // otherwise take it; the two differ only in the line they print.
    try {
        // Refused whole before any part of it is read, printed or handled.
        CheckOSCPacket(data, size > 0 ? static_cast<size_t>(size) : 0);
        osc::ReceivedPacket packet(data, size);
        if (packet.IsBundle())
            ProcessBundle(osc::ReceivedBundle(packet), remoteEndpoint);
        else
            ProcessMessage(osc::ReceivedMessage(packet), remoteEndpoint);
    } catch (const osc::Exception& e) {
        std::printf("osc::Exception in TaskMain(): %s\n", e.what());
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::printf("std::runtime_error in TaskMain(): %s\n", e.what());
        std::fflush(stdout);
    }
}

void OSCHelper::ProcessMessage(const osc::ReceivedMessage& message, const IpEndpointName& remoteEndpoint) {
    // Exceptions stop here, so the caller can go on after a message that failed. The message
    // enters the recent list before it is dispatched, so failed and unknown ones are listed too.
    try {
        AddToRecentList(message);
        Dispatch(message, remoteEndpoint);
    } catch (const std::exception& e) {
        std::printf("error while parsing message: %s: %s\n", message.AddressPattern(), e.what());
        std::fflush(stdout);
    }
}

void OSCHelper::Dispatch(const osc::ReceivedMessage& message, const IpEndpointName& remoteEndpoint) {
    const std::string address = message.AddressPattern();
    // Tested before the registered paths, so a path registered under this prefix is not reached
    // from here. An address shorter than six characters compares unequal.
    if (address.compare(0, 6, "/qndl/") == 0) {
        ProcessQNDLMessage(message, remoteEndpoint);
        return;
    }
    // Registered paths come before the built-in commands: one registered as "/set" replaces that
    // command. An address registered both ways only sets parameters, because the function lookup
    // is then skipped.
    if (HandleParameterPath(address, message) || HandleFunctionPath(address, message))
        return;

    if (address == "/ping")
        Ping(message);
    else if (address == "/set")
        Set(message);
    else if (address == "/get")
        Get(message);
    else if (address == "/getAll")
        GetAll(message);
    else if (address == "/getAllRegistered")
        GetAllRegistered();
    else if (address == "/getNumParameters")
        GetNumParameters(message);
    else if (address == "/isParameterUsed")
        IsParameterUsed(message);
    else if (address == "/getInfo")
        GetInfo(message);
    else if (address == "/registerUpdate")
        RegisterUpdate(message);
    else if (address == "/unregisterUpdate")
        UnregisterUpdate(message);
    else if (address == "/exec")
        ExecOrCall(message, false);
    else if (address == "/call")
        ExecOrCall(message, true);
    else if (address == "/startNote")
        Note(message, true);
    else if (address == "/stopNote")
        Note(message, false);
    else
        ProcessMessage(address, message, remoteEndpoint);
}

bool OSCHelper::HandleParameterPath(const std::string& address, const osc::ReceivedMessage& message) {
    // Copied under m_pathLock and used after its release, so the lock is not held while arguments
    // are read and parameters set.
    std::vector<std::vector<RegisteredPathParam>> registrations;
    {
        std::lock_guard<std::mutex> lock(m_pathLock);
        const auto range = m_registeredParamPaths.equal_range(address);
        for (auto it = range.first; it != range.second; ++it)
            registrations.push_back(it->second);
    }
    if (registrations.empty())
        return false;
    // The first registration decides how many floats the message must carry; the stream throws on
    // a missing, extra or non-float argument, an integer included.
    const size_t count = registrations.front().size();
    std::vector<float> values(count);
    osc::ReceivedMessageArgumentStream arguments = message.ArgumentStream();
    for (float& value : values)
        arguments >> value;
    arguments >> osc::EndMessage;
    // All values are read and tested before the first SetParameter, so a bad message changes no
    // parameter.
    for (float value : values)
        if (!std::isfinite(value))
            Fail("value is not finite");
    // Each registration gets the same values through its own scale and offset: 0.5 with scale 10
    // and offset 2 sets 7. A shorter registration ignores the values left over; a longer one has
    // only its first count parameters set.
    for (const auto& registration : registrations)
        for (size_t k = 0; k < count && k < registration.size(); ++k)
            m_plugin->SetParameter(registration[k].parameter,
                                   values[k] * registration[k].scale + registration[k].offset);
    return true;
}

bool OSCHelper::HandleFunctionPath(const std::string& address, const osc::ReceivedMessage& message) {
    std::vector<int> refs;
    {
        std::lock_guard<std::mutex> lock(m_pathLock);
        const auto range = m_registeredFunctionPaths.equal_range(address);
        for (auto it = range.first; it != range.second; ++it)
            refs.push_back(it->second);
    }
    if (refs.empty())
        return false;
    // Converted once for all functions; the texts point into message, which outlives the calls.
    const std::vector<LuaArgument> arguments = LuaArguments(message.ArgumentsBegin(), message.ArgumentsEnd());
    // Functions run in turn, and the first failure ends the loop: those before it have run, those
    // after it are not called.
    for (int ref : refs) {
        ScriptCall call{};
        call.ref = ref;
        call.arguments = arguments.data();
        call.argumentCount = static_cast<int>(arguments.size());
        if (!CallScript(m_luaHelper, call))
            Fail("failed to pcall function");
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Commands

void OSCHelper::CheckParameter(int32_t parameter, const char* command) const {
    // Valid ids run from 0 to m_parameterCount - 1. Handlers call this before they use the id as
    // an index into m_parameterTable, m_updateFlags or m_lastAnnounced.
    if (parameter < 0 || parameter >= m_parameterCount)
        throw std::runtime_error(std::string("parameter id out of range in ") + command);
}

void OSCHelper::Ping(const osc::ReceivedMessage& message) {
    const char* address = nullptr;
    const char* path = nullptr;
    message.ArgumentStream() >> address >> path >> osc::EndMessage;
    const IpEndpointName endpoint = ReplyEndpoint(address);
    // A listening address of 0 names no interface a client could send to, so the reply carries the
    // local address that faces the client instead.
    uint32_t local = m_listeningAddress;
    if (local == 0 && !LocalAddressToward(endpoint, local))
        Fail("no route to the reply address");
    char text[IpEndpointName::ADDRESS_AND_PORT_STRING_LENGTH];
    IpEndpointName(static_cast<unsigned long>(local), ListeningPort()).AddressAndPortAsString(text);
    ReplyPacket reply(path);
    reply.Stream() << (std::string("osc.udp://") + text).c_str() << (m_displayName + " " + kVersionText).c_str();
    SendReply(endpoint, reply);
}

void OSCHelper::Set(const osc::ReceivedMessage& message) {
    osc::int32 parameter = 0;
    float value = 0.0f;
    message.ArgumentStream() >> parameter >> value >> osc::EndMessage;
    CheckParameter(parameter, "set");
    // Keeps NaN and infinities from the network out of the plug-in's parameters.
    if (!std::isfinite(value))
        Fail("value is not finite");
    m_plugin->SetParameter(parameter, value);
}

void OSCHelper::Get(const osc::ReceivedMessage& message) {
    osc::int32 parameter = 0;
    const char* address = nullptr;
    const char* path = nullptr;
    message.ArgumentStream() >> parameter >> address >> path >> osc::EndMessage;
    CheckParameter(parameter, "get");
    const IpEndpointName endpoint = ReplyEndpoint(address);
    ReplyPacket reply(path);
    // The id is sent back with the value, so a client with several requests under way can tell the
    // replies apart.
    reply.Stream() << parameter << m_plugin->GetParameter(parameter);
    SendReply(endpoint, reply);
}

void OSCHelper::GetAll(const osc::ReceivedMessage& message) {
    const char* address = nullptr;
    const char* path = nullptr;
    message.ArgumentStream() >> address >> path >> osc::EndMessage;
    const IpEndpointName endpoint = ReplyEndpoint(address);
    TransmitSocket socket;
    // One packet per used parameter, all to the same path; the address is resolved once, before
    // the loop.
    for (osc::int32 parameter = 0; parameter < m_parameterCount; ++parameter) {
        if (!isParameterUsed(parameter))
            continue;
        ReplyPacket reply(path);
        reply.Stream() << parameter << m_plugin->GetParameter(parameter);
        reply.Send(socket, endpoint);
    }
}

void OSCHelper::GetAllRegistered() {
    std::vector<std::pair<int32_t, UpdateListener>> listeners;
    {
        // The list is copied so that the sends below run without m_listenerLock.
        std::lock_guard<std::mutex> lock(m_listenerLock);
        listeners.assign(m_updateListeners.begin(), m_updateListeners.end());
    }
    TransmitSocket socket;
    for (const auto& entry : listeners) {
        ReplyPacket reply(entry.second.path.c_str());
        reply.Stream() << static_cast<osc::int32>(entry.first) << m_plugin->GetParameter(entry.first);
        reply.Send(socket, entry.second.endpoint);
    }
}

void OSCHelper::GetNumParameters(const osc::ReceivedMessage& message) {
    const char* address = nullptr;
    const char* path = nullptr;
    message.ArgumentStream() >> address >> path >> osc::EndMessage;
    const IpEndpointName endpoint = ReplyEndpoint(address);
    ReplyPacket reply(path);
    // Counts unused ids as well, so it can be larger than the number of packets GetAll sends.
    reply.Stream() << static_cast<osc::int32>(m_parameterCount);
    SendReply(endpoint, reply);
}

void OSCHelper::IsParameterUsed(const osc::ReceivedMessage& message) {
    osc::int32 parameter = 0;
    const char* address = nullptr;
    const char* path = nullptr;
    message.ArgumentStream() >> parameter >> address >> path >> osc::EndMessage;
    CheckParameter(parameter, "isParameterUsed");
    const IpEndpointName endpoint = ReplyEndpoint(address);
    ReplyPacket reply(path);
    reply.Stream() << parameter << isParameterUsed(parameter);
    SendReply(endpoint, reply);
}

void OSCHelper::GetInfo(const osc::ReceivedMessage& message) {
    osc::int32 parameter = 0;
    const char* address = nullptr;
    const char* path = nullptr;
    message.ArgumentStream() >> parameter >> address >> path >> osc::EndMessage;
    CheckParameter(parameter, "getInfo");
    if (!isParameterUsed(parameter))
        Fail("parameter id is unused");
    const IpEndpointName endpoint = ReplyEndpoint(address);
    const QndlParamInfo& info = m_parameterTable[parameter];
    std::string name;
    for (const char* c = info.name ? info.name : ""; *c && name.size() < 255; ++c)
        name += static_cast<unsigned char>(*c) < 0x80 ? *c : '?';
    ReplyPacket reply(path);
    reply.Stream() << parameter << info.min << info.max << info.defaultValue << name.c_str()
                   << static_cast<osc::int32>(info.unit);
    SendReply(endpoint, reply);
}

void OSCHelper::RegisterUpdate(const osc::ReceivedMessage& message) {
    osc::int32 parameter = 0;
    const char* address = nullptr;
    const char* path = nullptr;
    message.ArgumentStream() >> parameter >> address >> path >> osc::EndMessage;
    CheckParameter(parameter, "registerUpdate");
    const IpEndpointName endpoint = ReplyEndpoint(address);
    std::lock_guard<std::mutex> lock(m_listenerLock);
    const auto range = m_updateListeners.equal_range(parameter);
    // Registering the same endpoint and path again succeeds without a second entry, so a client
    // may repeat the request and still get each update once.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.endpoint == endpoint && it->second.path == path)
            return;
    if (m_updateListeners.size() >= kMaxUpdateListeners)
        Fail("too many update listeners");
    // The hint puts the entry after the parameter's other listeners. Endpoint and path are stored
    // in the listener, since path points into the message.
    m_updateListeners.emplace_hint(range.second, parameter, UpdateListener{endpoint, path});
    // Listeners hear of changes from now on; "/getAllRegistered" gives the current values.
    if (m_updateFlags[parameter].load(std::memory_order_relaxed) == 0)
        m_lastAnnounced[parameter] = m_plugin->GetParameter(parameter);
    // m_lastAnnounced is set before the flag, and only for a parameter without listeners; a
    // further listener leaves it as it was.
    m_updateFlags[parameter].store(1, std::memory_order_relaxed);
}

void OSCHelper::UnregisterUpdate(const osc::ReceivedMessage& message) {
    osc::int32 parameter = 0;
    const char* address = nullptr;
    const char* path = nullptr;
    message.ArgumentStream() >> parameter >> address >> path >> osc::EndMessage;
    CheckParameter(parameter, "unregisterUpdate");
    IpEndpointName endpoint;
    if (!ResolveOSCAddress(address, endpoint))
        return; // never registered
    std::lock_guard<std::mutex> lock(m_listenerLock);
    const auto range = m_updateListeners.equal_range(parameter);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.endpoint == endpoint && it->second.path == path) {
            // Erasing invalidates the iterator, so the loop must end here; RegisterUpdate lets in
            // no second equal entry to look for.
            m_updateListeners.erase(it);
            break;
        }
    }
    // The flag stays set while another listener still wants this parameter.
    if (m_updateListeners.count(parameter) == 0)
        m_updateFlags[parameter].store(0, std::memory_order_relaxed);
}

void OSCHelper::ExecOrCall(const osc::ReceivedMessage& message, bool call) {
    // Not closed with EndMessage, because the script's own arguments follow the head.
    osc::ReceivedMessageArgumentStream head = message.ArgumentStream();
    const char* name = nullptr;
    const char* address = nullptr;
    const char* path = nullptr;
    head >> name;
    if (call)
        head >> address >> path;
    // "/exec" has one leading argument, the name; "/call" has three: name, reply address and reply
    // path. A "/call" with "f", an address, a path and 1.5 thus runs f(1.5).
    const std::vector<LuaArgument> arguments = LuaArguments(Skip(message, call ? 3 : 1), message.ArgumentsEnd());
    IpEndpointName endpoint;
    // Resolved before the script runs, so a "/call" that could not be answered has no effect.
    if (call)
        endpoint = ReplyEndpoint(address);

    ScriptCall script{};
    script.name = name;
    script.arguments = arguments.data();
    script.argumentCount = static_cast<int>(arguments.size());
    // With 0 results Lua discards whatever the function returns, so "/exec" cannot fail on a
    // result's type or length.
    script.results = call ? kCallResults : 0;
    if (!CallScript(m_luaHelper, script))
        Fail("failed to exec function");
    if (!call)
        return;
    if (script.badResult)
        Fail("unhandled argument type return from call");
    if (script.tooLong)
        throw osc::OutOfBufferMemoryException();
    ReplyPacket reply(path);
    for (int i = 0; i < script.resultCount; ++i) {
        if (script.resultTags[i] == 'f')
            reply.Stream() << LimitToFloat(script.resultNumbers[i]);
        else
            reply.Stream() << script.strings + script.resultOffsets[i];
    }
    SendReply(endpoint, reply);
}

void OSCHelper::Note(const osc::ReceivedMessage& message, bool on) {
    osc::int32 note = 0;
    float velocity = 0.0f;
    message.ArgumentStream() >> note >> velocity >> osc::EndMessage;
    if (note < 0 || note > 127)
        Fail("note out of range");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(velocity >= 0.0f && velocity <= 1.0f))
        Fail("velocity out of range");
    // The fraction is cut, not rounded: 0.5 gives 63.5 and so 63, and only 1.0 gives 127.
    const PendingNote pending{on, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity * 127.0f)};
    if (!m_notes.Write(pending))
        Fail("note queue full");
}

} // namespace QN
