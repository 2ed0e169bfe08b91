/*
 * Queues float values on the caller's thread and sends them as OSC packets from a worker thread.
 * Send puts an entry into a lock-free ring and wakes the task; TaskMain then works out the
 * destination, drains the ring and sends one packet per entry. Destination and kept paths sit
 * behind a settings lock, which the worker holds just long enough to copy them. Values that cannot
 * be sent are dropped, not kept for a later wake-up.
 */
#include "runtime/osc/OSCSender.h"

#include "platform/HostTime.h"
#include "runtime/osc/OSCAddress.h"
#include "runtime/osc/OSCSend.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>

namespace QN {

namespace {

// A host that did not resolve is looked up again at most this often (ns), so a name service
// that hangs does not hold every wake-up.
constexpr uint64_t kLookupRetryNs = 1000000000ull;

// Null counts as an empty path. strncpy fills the rest of the array with zeros and the last byte
// is set by hand, so TaskMain can copy the whole array and still get a terminated string.
void CopyPath(char (&to)[OSCSender::kPathBytes], const char* from) {
    std::strncpy(to, from ? from : "", OSCSender::kPathBytes - 1);
    to[OSCSender::kPathBytes - 1] = '\0';
}

} // namespace

bool OSCSender::SetParamQueue::Write(int32_t pathIndex, const char* path, float value) {
    const uint32_t write = m_write.load(std::memory_order_relaxed);
    // The ring is full when the writer reaches the slot the reader took last. m_read starts at 63
    // and m_write at 0, so without a Read the 64th Write finds 63 == 63 and fails.
    if (write == m_read.load(std::memory_order_acquire)) {
        // write(2) rather than stdio: it neither allocates nor locks on the audio thread.
        static const char kText[] = "OSCSender::SetParamQueue::Write() overflow\n";
        ssize_t ignored = ::write(2, kText, sizeof(kText) - 1);
        (void)ignored;
        return false;
    }
    Entry& entry = m_entries[write];
    entry.pathIndex = pathIndex;
    entry.value = value;
    if (pathIndex < 0)
        CopyPath(entry.path, path);
    // The release store comes after the fields are filled, so a reader that sees the new index
    // also sees the whole entry.
    m_write.store(Next(write), std::memory_order_release);
    return true;
}

const OSCSender::Entry* OSCSender::SetParamQueue::Read() {
    const uint32_t next = Next(m_read.load(std::memory_order_relaxed));
    if (next == m_write.load(std::memory_order_acquire))
        return nullptr;
    // m_read now names the returned slot itself, which Write will not enter. The slot read before
    // it becomes free, so its pointer must no longer be used.
    m_read.store(next, std::memory_order_release);
    return &m_entries[next];
}

OSCSender::OSCSender() : m_host("127.0.0.1") {
    CopyPath(m_paths[0], "/1/foo");
    CopyPath(m_paths[1], "/2/foo");
}

// The worker uses the queue, lock and settings of this object, so it is stopped before they go
// away.
OSCSender::~OSCSender() { DestroyTask(); }

void OSCSender::CreateTask() {
    if (m_task.IsRunning()) {
        std::printf("Warning: Attempt to recreate OSC task\n");
        std::fflush(stdout);
        return;
    }
    if (!m_task.Start([this](EventFlags& flags) { TaskMain(flags); })) {
        std::printf("MPCreateTask returned %d\n", -1);
        std::fflush(stdout);
        return;
    }
    // Values queued before the thread ran go out now, not with the next Send.
    m_task.Wake();
}

void OSCSender::DestroyTask() {
    if (m_task.IsRunning())
        m_task.Stop(10000, "OSCSender: DestroyTask timeout on shutdown");
}

void OSCSender::SetIPEndpoint(const char* text) {
    char copy[kOSCAddressBytes];
    std::strncpy(copy, text ? text : "", sizeof(copy) - 1);
    copy[sizeof(copy) - 1] = '\0';
    int port = -1;
    const char* host = ParseOSCAddress(copy, port);
    std::lock_guard<std::mutex> lock(m_settingsLock);
    // A change of port alone keeps the generation, so it causes no new look-up.
    if (host != m_host) {
        m_host = host;
        // Zero is skipped when the counter wraps (4294967295 is followed by 1), because
        // m_resolvedGeneration starts at 0 to mean that nothing was looked up yet.
        m_hostGeneration = m_hostGeneration + 1 != 0 ? m_hostGeneration + 1 : 1;
    }
    m_port = port;
}

void OSCSender::SetPath(int index, const char* path) {
    if (index < 0 || index >= kFixedPaths)
        return;
    std::lock_guard<std::mutex> lock(m_settingsLock);
    CopyPath(m_paths[index], path);
}

void OSCSender::Send(int index, float value) {
    if (index < 0 || index >= kFixedPaths)
        return;
    if (m_queue.Write(index, nullptr, value))
        m_task.Wake();
}

void OSCSender::Send(const char* path, float value) {
    // 255 characters still fit with their NUL. A longer path is refused, since a cut one would
    // address something else.
    if (!path || std::strlen(path) >= kPathBytes)
        return;
    if (m_queue.Write(-1, path, value))
        m_task.Wake();
}

int OSCSender::Port() const {
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_port;
}

std::string OSCSender::Host() const {
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_host;
}

std::string OSCSender::Path(int index) const {
    if (index < 0 || index >= kFixedPaths)
        return std::string();
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_paths[index];
}

bool OSCSender::CurrentDestination(uint32_t& address, int& port) {
    std::string host;
    uint32_t generation = 0;
    {
        // The settings are copied so that the look-up below, which may take long, runs without the
        // lock and does not hold up SetIPEndpoint or SetPath.
        std::lock_guard<std::mutex> lock(m_settingsLock);
        host = m_host;
        generation = m_hostGeneration;
        port = m_port;
    }
    const uint64_t now = HostTimeNanos();
    const bool retry = !m_resolved && now - static_cast<uint64_t>(m_lastLookupNs) >= kLookupRetryNs;
    // A new host is looked up at once, while a failed one waits for the retry interval. A resolved
    // host is not looked up again until the generation changes.
    if (generation != m_resolvedGeneration || retry) {
        m_resolvedGeneration = generation;
        m_resolved = ResolveHostAddress(host.c_str(), m_resolvedAddress);
        m_lastLookupNs = static_cast<int64_t>(now);
    }
    address = m_resolvedAddress;
    return m_resolved && port > 0;
}

void OSCSender::TaskMain(EventFlags& flags) {
    for (;;) {
        // Quit is tested before the queue, so values still waiting at shutdown are not sent.
        if (flags.Wait() & kQuitFlag)
            return;
        uint32_t address = 0;
        int port = -1;
        if (!CurrentDestination(address, port)) {
            // Nowhere to send: this wake-up's values are dropped.
            while (m_queue.Read()) {
            }
            continue;
        }
        const IpEndpointName endpoint(static_cast<unsigned long>(address), port);
        try {
            // One socket serves all entries of this wake-up and is closed when the try block ends.
            TransmitSocket socket;
            while (const Entry* entry = m_queue.Read()) {
                char path[kPathBytes];
                if (entry->pathIndex < 0) {
                    std::memcpy(path, entry->path, sizeof(path));
                } else {
                    // A kept path is read when the value is sent, so a SetPath made after Send
                    // still applies to values in the queue.
                    std::lock_guard<std::mutex> lock(m_settingsLock);
                    std::memcpy(path, m_paths[entry->pathIndex], sizeof(path));
                }
                ReplyPacket packet(path);
                packet.Stream() << entry->value;
                packet.Send(socket, endpoint);
            }
        } catch (const std::exception&) {
            // A failed socket or send drops this wake-up's values.
            while (m_queue.Read()) {
            }
        }
    }
}

} // namespace QN
