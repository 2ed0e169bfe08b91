/*
 * Runs an OSC server for one plugin instance and sends parameter changes to registered listeners.
 * A receive task waits for a port request, binds a UDP socket and stays in oscpack's multiplexer
 * until a port change or a quit breaks the loop; a timer inside that loop compares parameter
 * values and queues the changes. A notify task drains that queue and sends the updates. Notes
 * reach the Lua helper through a second queue. m_socketLock guards the requested port, the quit
 * flag and the multiplexer pointer that other threads use to break the loop. Initialize belongs
 * before CreateTask, because it allocates the arrays the tasks read.
 */
#include "runtime/osc/OSCHelper.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/au/QndlAuBase.h"
#include "runtime/base/QndlTidelockBase.h"
#include "runtime/lua/LuaMIDIHelper.h"
#include "runtime/osc/OSCAddress.h"
#include "runtime/osc/OSCSend.h"
#include "TidelockVersion.h"

#include <oscpack/ip/TimerListener.h>
#include <oscpack/ip/UdpSocket.h>
#include <oscpack/osc/OscPrintReceivedElements.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace QN {

static_assert(sizeof(ReplyPacket) >= OSCHelper::kPacketBytes, "replies are built in kPacketBytes");

namespace {

constexpr uint32_t kLoopback = 0x7F000001; // 127.0.0.1

// oscpack's texts end with a newline; our lines add their own.
std::string WithoutNewline(const char* text) {
    // A null text becomes an empty line, since building a std::string from null is undefined.
    std::string line = text ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

void PrintLine(const char* prefix, const char* text) {
    std::printf("%s%s\n", prefix, WithoutNewline(text).c_str());
    std::fflush(stdout);
}

} // namespace

// Looks at the port rule while the multiplexer runs; a change breaks the loop through SetPort.
class OSCHelper::PortWatch : public TimerListener {
public:
    explicit PortWatch(OSCHelper& helper) : m_helper(helper) {}
    // Called from inside Run, so on the receive task. m_socketLock is not held there, which lets
    // CheckPortRule take it through SetPort or Disable.
    void TimerExpired() override {
        m_helper.CheckPortRule();
        m_helper.AnnounceParameterChanges();
    }

private:
    OSCHelper& m_helper;
};

// ---------------------------------------------------------------------------------------------
// Queues

bool OSCHelper::SetParamQueue::Write(int32_t parameter, float value) {
    // Lock-free for one writer and one reader: each side stores only its own index. Here the read
    // index names the slot consumed last, so equal indices mean full and write == read + 1 means
    // empty. The indices therefore have to start one apart; from read 0 and write 1, kSlots - 1
    // entries fit before write wraps to 0 and the queue is full.
    const uint32_t write = m_write.load(std::memory_order_relaxed);
    if (write == m_read.load(std::memory_order_acquire)) {
        static const char kOverflow[] = "OSCHelper::SetParamQueue::Write() overflow\n";
        // A plain write to stderr avoids stdio's locks and buffers on the calling thread. The size
        // leaves out the terminating zero.
        const ssize_t ignored = ::write(2, kOverflow, sizeof(kOverflow) - 1);
        (void)ignored;
        return false;
    }
    m_entries[write] = {parameter, value};
    // The release store comes after the entry is filled, so a reader that sees the new index also
    // sees the data.
    m_write.store((write + 1) % kSlots, std::memory_order_release);
    return true;
}

bool OSCHelper::SetParamQueue::Read(int32_t& parameter, float& value) {
    const uint32_t next = (m_read.load(std::memory_order_relaxed) + 1) % kSlots;
    if (next == m_write.load(std::memory_order_acquire))
        return false;
    parameter = m_entries[next].parameter;
    value = m_entries[next].value;
    // Advancing the index frees the slot for the writer, so both fields have to be copied out
    // first.
    m_read.store(next, std::memory_order_release);
    return true;
}

// Uses the other ring convention: the read index names the next slot to consume, equal indices
// mean empty, and one slot stays unused. With read at 0 and write at kSlots - 1, next is 0 and the
// note is refused.
bool OSCHelper::NoteQueue::Write(const PendingNote& note) {
    const uint32_t write = m_write.load(std::memory_order_relaxed);
    const uint32_t next = (write + 1) % kSlots;
    if (next == m_read.load(std::memory_order_acquire))
        return false;
    m_entries[write] = note;
    m_write.store(next, std::memory_order_release);
    return true;
}

bool OSCHelper::NoteQueue::Read(PendingNote& note) {
    const uint32_t read = m_read.load(std::memory_order_relaxed);
    if (read == m_write.load(std::memory_order_acquire))
        return false;
    note = m_entries[read];
    m_read.store((read + 1) % kSlots, std::memory_order_release);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

OSCHelper::OSCHelper(QndlAuBase* plugin, LuaMIDIHelper* luaHelper) : m_plugin(plugin), m_luaHelper(luaHelper) {}

OSCHelper::~OSCHelper() { DestroyTask(); }

void OSCHelper::Initialize() {
    const char* display = nullptr;
    uint32_t size = sizeof(display);
    if (AudioUnitGetProperty(m_plugin, kSecondaryAppSupportNameProperty, 0, 0, &display, &size) == kAudioNoError &&
        display)
        m_displayName = display;
    int32_t count = 0;
    size = sizeof(count);
    if (AudioUnitGetProperty(m_plugin, kParameterCountProperty, 0, 0, &count, &size) != kAudioNoError || count < 0)
        count = 0;
    const QndlParamInfo* table = nullptr;
    size = sizeof(table);
    if (AudioUnitGetProperty(m_plugin, kParameterTableProperty, 0, 0, &table, &size) != kAudioNoError)
        table = nullptr;
    // Without a table the count is forced to 0, so loops and range checks on m_parameterCount
    // never reach a null table.
    m_parameterCount = table ? count : 0;
    m_parameterTable = table;
    // The trailing parentheses zero the elements, so no parameter is announced until its flag is
    // set. The extra element keeps the allocation non-empty for a count of 0.
    m_updateFlags.reset(new std::atomic<uint8_t>[static_cast<size_t>(m_parameterCount) + 1]());
    m_lastAnnounced.reset(new float[static_cast<size_t>(m_parameterCount) + 1]());

    // Last step: the scripts run once the instance's names and table are known.
    if (m_luaHelper)
        m_luaHelper->LuaInit();
}

void OSCHelper::CreateTask() {
    if (m_receiveTask.IsRunning()) {
        std::printf("Warning: Attempt to recreate OSC task\n");
        std::fflush(stdout);
        return;
    }
    // The rule's first answer is taken before the task runs, so a SetPort made right after
    // construction is not undone by it.
    m_rulePort = RuleRequestedPort();
    {
        std::lock_guard<std::mutex> lock(m_socketLock);
        m_quitting = false;
        m_requestedPort = m_rulePort;
    }
    if (!m_receiveTask.Start([this](EventFlags& flags) { TaskMain(flags); })) {
        std::printf("MPCreateTask returned %d\n", -1);
        std::fflush(stdout);
        return;
    }
    if (!m_notifyTask.Start([this](EventFlags& flags) { NotifyTaskMain(flags); })) {
        std::printf("MPCreateTask returned %d\n", -1);
        std::fflush(stdout);
    }
    // Without a port there is nothing to bind yet; the task still rechecks the rule every
    // kPortCheckMs.
    if (m_rulePort > 0)
        m_receiveTask.Wake();
}

void OSCHelper::DestroyTask() {
    if (!m_receiveTask.IsRunning() && !m_notifyTask.IsRunning())
        return;
    {
        std::lock_guard<std::mutex> lock(m_socketLock);
        // Set under the same lock as the break. Listen then either sees the flag before it
        // publishes its multiplexer, or has already published it and gets the break; a quit cannot
        // slip in between.
        m_quitting = true;
        if (m_multiplexer)
            m_multiplexer->AsynchronousBreak();
    }
    m_receiveTask.Stop(1000, "OSC: DestroyTask timeout on shutdown");
    m_notifyTask.Stop(1000, "OSC: DestroyTask timeout on shutdown (notify)");
}

void OSCHelper::SetPort(int port) {
    {
        std::lock_guard<std::mutex> lock(m_socketLock);
        // Ports outside 1 to 65535 become 0, which Listen takes as "do not listen": 70000 stops
        // the server just as 0 does.
        m_requestedPort = port > 0 && port <= 65535 ? port : 0;
        if (m_multiplexer)
            m_multiplexer->AsynchronousBreak();
    }
    // The break only ends the running loop. The wake makes TaskMain call Listen again, which picks
    // up the new port.
    m_receiveTask.Wake();
}

void OSCHelper::Disable() {
    std::lock_guard<std::mutex> lock(m_socketLock);
    // No wake is needed here: once the loop breaks, the receive task goes back to waiting, and a
    // Listen that is already due returns on port 0.
    m_requestedPort = 0;
    if (m_multiplexer)
        m_multiplexer->AsynchronousBreak();
}

// An offset of 0, or a property that cannot be read, means no server. Otherwise the port is base
// plus offset: base 9000 with offset 2 gives 9002, while base 65535 with offset 1 gives 65536,
// which is out of range and yields 0.
int OSCHelper::RuleRequestedPort() const {
    int32_t offset = 0;
    uint32_t size = sizeof(offset);
    if (AudioUnitGetProperty(m_plugin, kOSCPortOffsetProperty, 0, 0, &offset, &size) != kAudioNoError || offset == 0)
        return 0;
    const long port = static_cast<long>(g_OSCBasePort.load(std::memory_order_relaxed)) + offset;
    return port >= 1 && port <= 65535 ? static_cast<int>(port) : 0;
}

void OSCHelper::CheckPortRule() {
    const int port = RuleRequestedPort();
    // Compares with the rule's previous answer, not with the port in use, so a port set directly
    // through SetPort lasts until the rule itself gives a different answer.
    if (port == m_rulePort)
        return;
    m_rulePort = port;
    if (port > 0)
        SetPort(port);
    else
        Disable();
}

// ---------------------------------------------------------------------------------------------
// Receive task

void OSCHelper::TaskMain(EventFlags& flags) {
    for (;;) {
        // A timeout also comes through here, so the rule is followed while no server runs. If
        // CheckPortRule calls SetPort, its wake is picked up by a later Wait.
        const uint32_t bits = flags.Wait(kPortCheckMs);
        if (bits & kQuitFlag)
            break;
        CheckPortRule();
        if (bits & kWorkFlag)
            Listen();
    }
}

void OSCHelper::Listen() {
    int port = 0;
    {
        std::lock_guard<std::mutex> lock(m_socketLock);
        port = m_requestedPort;
    }
    if (port <= 0)
        return;

    std::string listenAddress = kPrefOSCListenAddressDefault;
    GetPrefString(kPrefOSCListenAddress, listenAddress);
    uint32_t address = kLoopback;
    if (!ResolveHostAddress(listenAddress.c_str(), address)) {
        std::printf("OSC: listen address \"%s\" does not resolve; listening on 127.0.0.1\n", listenAddress.c_str());
        std::fflush(stdout);
        // Falling back to loopback keeps an unresolved address from opening the server to other
        // hosts.
        address = kLoopback;
    }

    // However the loop ends: the multiplexer is forgotten before it goes, and the port reads 0
    // only once the socket is closed, so a caller that sees 0 finds the port free.
    struct Unpublish {
        OSCHelper& helper;
        ~Unpublish() {
            helper.m_listeningPort.store(0, std::memory_order_release);
            helper.UnpublishBonjourService();
        }
    };
    struct ForgetMultiplexer {
        OSCHelper& helper;
        ~ForgetMultiplexer() {
            std::lock_guard<std::mutex> lock(helper.m_socketLock);
            helper.m_multiplexer = nullptr;
        }
    };

    // The order of the locals matters, because they are destroyed in reverse: the multiplexer
    // pointer is cleared, then the multiplexer and the socket go, and the port is reset last. A
    // failed bind throws, is printed below, and is not tried again until the next wake.
    try {
        Unpublish unpublish{*this};
        UdpSocket socket;
        socket.Bind(IpEndpointName(static_cast<unsigned long>(address), port));
        SocketReceiveMultiplexer multiplexer;
        PortWatch watch(*this);
        multiplexer.AttachSocketListener(&socket, this);
        multiplexer.AttachPeriodicTimerListener(kPortCheckMs, &watch);
        ForgetMultiplexer forget{*this};
        {
            std::lock_guard<std::mutex> lock(m_socketLock);
            // A quit or another port asked for while binding: the loop is not started.
            if (m_quitting || m_requestedPort != port) {
                // The wake that came with the request may already be used up, so another one makes
                // TaskMain look at the new port. The lock's scope closes before ForgetMultiplexer
                // runs, which locks the same non-recursive mutex.
                m_receiveTask.Wake();
                return;
            }
            m_multiplexer = &multiplexer;
        }
        m_listeningAddress = address;
        // Stored after the address with release order, so a thread that reads the port with
        // acquire also sees the matching address.
        m_listeningPort.store(port, std::memory_order_release);
        PublishBonjourService();
        multiplexer.Run();
        multiplexer.DetachPeriodicTimerListener(&watch);
        multiplexer.DetachSocketListener(&socket, this);
    } catch (const osc::Exception& e) {
        PrintLine("osc::Exception in TaskMain(): ", e.what());
    } catch (const std::exception& e) {
        PrintLine("std::runtime_error in TaskMain(): ", e.what());
    }
}

std::string OSCHelper::ServiceName() const {
    std::string name = m_displayName + " " + kVersionText;
    // The zeroed buffer and the length of one less keep the name terminated even if gethostname
    // cuts it short.
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) == 0 && host[0])
        name += std::string(" on ") + host;
    return name;
}

void OSCHelper::PublishBonjourService() {
    // Only a server that others can reach is announced.
    if (IsLoopbackAddress(m_listeningAddress))
        return;
    m_bonjour.Publish(ServiceName(), m_listeningPort.load(std::memory_order_relaxed));
}

void OSCHelper::UnpublishBonjourService() { m_bonjour.Unpublish(); }

// ---------------------------------------------------------------------------------------------
// Notify task

void OSCHelper::AnnounceParameterChanges() {
    if (!m_updateFlags || !m_lastAnnounced)
        return;
    for (int32_t parameter = 0; parameter < m_parameterCount; ++parameter) {
        if (m_updateFlags[parameter].load(std::memory_order_relaxed) == 0)
            continue;
        const float value = m_plugin->GetParameter(parameter);
        // Changes between two ticks collapse into one: a value going from 0.2 through 0.6 to 0.9
        // is queued once, as 0.9.
        if (value == m_lastAnnounced[parameter])
            continue;
        m_lastAnnounced[parameter] = value;
        NotifySetParam(parameter, value);
    }
}

void OSCHelper::NotifySetParam(int parameter, float value) {
    // The range check has to come before the flag lookup, as it guards the index.
    if (parameter < 0 || parameter >= m_parameterCount || !m_updateFlags ||
        m_updateFlags[parameter].load(std::memory_order_relaxed) == 0)
        return;
    if (m_updateQueue.Write(parameter, value))
        m_notifyTask.Wake();
}

void OSCHelper::NotifyTaskMain(EventFlags& flags) {
    std::vector<UpdateListener> listeners;
    for (;;) {
        const uint32_t bits = flags.Wait();
        if (bits & kQuitFlag)
            break;
        int32_t parameter = 0;
        float value = 0.0f;
        // Empties the queue on each wake, since several writes may share one wake.
        while (m_updateQueue.Read(parameter, value)) {
            try {
                listeners.clear();
                {
                    // The matching listeners are copied so that the lock is not held while packets
                    // are sent.
                    std::lock_guard<std::mutex> lock(m_listenerLock);
                    const auto range = m_updateListeners.equal_range(parameter);
                    for (auto it = range.first; it != range.second; ++it)
                        listeners.push_back(it->second);
                }
                TransmitSocket socket;
                for (const UpdateListener& listener : listeners) {
                    // Caught per listener, so one failed send does not keep the update from the
                    // others. The outer handler covers the copying and the socket's creation.
                    try {
                        ReplyPacket packet(listener.path.c_str());
                        packet.Stream() << static_cast<osc::int32>(parameter) << value;
                        packet.Send(socket, listener.endpoint);
                    } catch (const std::exception& e) {
                        PrintLine("OSC: update not sent: ", e.what());
                    }
                }
            } catch (const std::exception& e) {
                PrintLine("OSC: update not sent: ", e.what());
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Notes for the audio thread

void OSCHelper::HandlePendingNotes() {
    PendingNote note{};
    while (m_notes.Read(note)) {
        // Notes are still taken out when there is no Lua helper; otherwise the queue would fill
        // up.
        if (!m_luaHelper)
            continue;
        if (note.on)
            m_luaHelper->HandleNoteOn(1, note.note, note.velocity);
        else
            m_luaHelper->HandleNoteOff(1, note.note, note.velocity);
    }
}

// ---------------------------------------------------------------------------------------------
// Recent texts

void OSCHelper::AddToRecentList(const osc::ReceivedMessage& message) {
    // oscpack prints time tags through std::ctime, whose one buffer every instance's receive task
    // would share: the printing is serialised process-wide.
    static std::mutex printLock;
    std::ostringstream text;
    {
        std::lock_guard<std::mutex> printing(printLock);
        text << message;
    }
    std::string entry = text.str();
    // Taken only after the text is built, so readers do not wait for the printing. The swap moves
    // the replaced text into entry, which is declared earlier and therefore freed after the lock
    // is released.
    std::lock_guard<std::mutex> lock(m_recentLock);
    m_recentNewest = (m_recentNewest + 1) % kRecentTexts;
    m_recentOSCTexts[m_recentNewest].swap(entry);
}

int OSCHelper::RecentOSCTextNewest() const {
    std::lock_guard<std::mutex> lock(m_recentLock);
    return m_recentNewest;
}

// The index is a slot in the ring, not an age. The text before the newest is at (newest +
// kRecentTexts - 1) % kRecentTexts. The result is a copy, and an index out of range gives an empty
// string. The newest slot can move on between the two calls, as each locks separately.
std::string OSCHelper::RecentOSCText(int index) const {
    if (index < 0 || index >= kRecentTexts)
        return {};
    std::lock_guard<std::mutex> lock(m_recentLock);
    return m_recentOSCTexts[index];
}

const char* OSCHelper::ParseAddress(char* text, int& port) { return ParseOSCAddress(text, port); }

bool OSCHelper::isParameterUsed(int) { return true; }

void OSCHelper::ProcessMessage(const std::string&, const osc::ReceivedMessage&, const IpEndpointName&) {}

} // namespace QN
