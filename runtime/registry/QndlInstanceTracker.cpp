/*
 * Keeps the process-wide list of plug-in instances and routes parameter changes to them from OSC,
 * scripts and MIDI controllers. Each instance has a GUID, unique in the list, and a LUID, unique
 * among instances with the same OSC name; saved data and packed records use the GUID because a
 * pointer would not survive. A MIDI message is recorded, may teach a mapping to the last touched
 * parameter, and then drives the parameters mapped to its controller. QndlMIDIMapping holds those
 * pairs, and restored ones wait there by GUID until Resolve finds their instances.
 */
#include "runtime/registry/QndlInstanceTracker.h"

#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/au/QndlAuBase.h"
#include "runtime/base/DataToGui.h"
#include "runtime/osc/QndlOSCMessage.h"
#include "runtime/queue/MessageQueueItem.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"
#include "runtime/state/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

// Kept in order of registration. Adding or removing an instance can move the elements, so a
// pointer from Find must not be kept across either.
std::vector<QndlInstanceTracker::Instance> QndlInstanceTracker::ms_instances;
// Must be re-entrant: HandleMessageQueueItem holds it while GetLastTouchedParameter and Lock enter
// it again.
QN::CriticalSection QndlInstanceTracker::ms_criticalSection;
std::vector<IQndlParameterNotificationReceiver*> QndlInstanceTracker::ms_receivers;
QndlMIDIMapping QndlInstanceTracker::ms_midiMappings;
std::atomic<bool> QndlInstanceTracker::ms_midiLearnActive{false};
// Follows the size of ms_receivers and is stored after each change, so it can be read without the
// lock.
std::atomic<uint32_t> QndlInstanceTracker::ms_receiverCount{0};
// GUID in the upper 32 bits, parameter in the lower 32; 0 means none.
std::atomic<uint64_t> QndlInstanceTracker::ms_lastTouched{0};
// Each message is packed into one word, so a reader cannot get the bytes of two messages mixed.
std::atomic<uint64_t> QndlInstanceTracker::ms_recentMessageList[kRecentMessages] = {};
std::atomic<uint32_t> QndlInstanceTracker::ms_recentMessageListLast{0};

// Indexed by Controller::kind, so the order must match the kind values.
const char* const QndlMIDIMapping::ms_typeStrings[4] = {"CC", "Note", "PP", "CP"};

namespace {

constexpr uint32_t kMappingChunk = ChunkId("mmap");
// Version 1 has eight 4-byte fields; version 2 adds four bytes, the first of which holds the unit.
constexpr uint32_t kRecordBytesV1 = 32;
constexpr uint32_t kRecordBytesV2 = 36;

using Guard = QN::CriticalSectionGuard;

// The built-in < is not guaranteed to order pointers to unrelated objects; std::less is.
bool Before(const void* a, const void* b) { return std::less<const void*>()(a, b); }

template <class T>
bool GetValue(QndlAuBase* plugin, uint32_t id, T& value) {
    // The size goes in as the room available and comes back as the size written. A different size
    // means the property is not of type T, so the value does not count.
    uint32_t size = sizeof(T);
    return AudioUnitGetProperty(plugin, id, 0, 0, &value, &size) == kAudioNoError && size == sizeof(T);
}

int32_t ParameterCountOf(QndlAuBase* plugin) {
    int32_t count = 0;
    return GetValue(plugin, kParameterCountProperty, count) && count > 0 ? count : 0;
}

// The table entry of a parameter, or none when the id is outside the table.
const QndlParamInfo* ParameterEntry(QndlAuBase* plugin, int parameter) {
    const QndlParamInfo* table = nullptr;
    // The bounds are checked against the plug-in's own count, so callers may pass numbers from OSC
    // or saved data.
    if (parameter < 0 || parameter >= ParameterCountOf(plugin) || !GetValue(plugin, kParameterTableProperty, table))
        return nullptr;
    return table ? &table[parameter] : nullptr;
}

// A plug-in without the property counts as index 0.
int32_t OSCIndexOf(QndlAuBase* plugin) {
    int32_t offset = 0;
    return GetValue(plugin, kOSCPortOffsetProperty, offset) ? offset : 0;
}

// Status B0, channel 2, data 7 and 100 (hex 64) from GUID 1 give hex 00000001640702B0. Unpack must
// take the fields from the same positions.
uint64_t Pack(const QndlInstanceTracker::RecentMessage& m) {
    return uint64_t(m.status) | uint64_t(m.channel) << 8 | uint64_t(m.data1) << 16 | uint64_t(m.data2) << 24 |
           uint64_t(m.guid) << 32;
}

QndlInstanceTracker::RecentMessage Unpack(uint64_t word) {
    return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
            static_cast<uint8_t>(word >> 24), static_cast<uint32_t>(word >> 32)};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Mapping table

bool QndlMIDIMapping::Controller::operator<(const Controller& o) const {
    // Plug-in, channel, kind and number make up the key. The GUID is left out, so a key built with
    // GUID 0 finds the same entries as one that carries it.
    if (plugin != o.plugin)
        return Before(plugin, o.plugin);
    if (channel != o.channel)
        return channel < o.channel;
    if (kind != o.kind)
        return kind < o.kind;
    return number < o.number;
}

bool QndlMIDIMapping::Endpoint::operator<(const Endpoint& o) const {
    if (plugin != o.plugin)
        return Before(plugin, o.plugin);
    return parameterId < o.parameterId;
}

// Keeps two indexes in step: m_map gives the one controller of an endpoint, m_controllers the
// endpoints of a controller. An endpoint that is already mapped moves to the new controller, while
// one controller may drive several endpoints.
void QndlMIDIMapping::Insert(const Controller& controller, const Endpoint& endpoint, const Range& range) {
    auto found = m_map.find(endpoint);
    if (found == m_map.end()) {
        m_map.emplace(endpoint, Mapping{controller, range});
        m_controllers.emplace(controller, endpoint);
        return;
    }
    Mapping& mapping = found->second;
    // Learning the same controller again changes nothing, so the stored range stays too.
    if (mapping.controller.SameAs(controller))
        return;
    const Controller old = mapping.controller;
    mapping.controller = controller;
    mapping.range = range;
    // Several endpoints can share the old controller, so the scan starts at its first entry and
    // looks for this endpoint. Left in place, that entry would let the old controller go on moving
    // the parameter.
    for (auto it = m_controllers.lower_bound(old); it != m_controllers.end(); ++it) {
        if (it->second.plugin == endpoint.plugin && it->second.parameterId == endpoint.parameterId) {
            m_controllers.erase(it);
            break;
        }
    }
    m_controllers.emplace(controller, endpoint);
}

// Scales a 7-bit value into the range of each parameter mapped to the controller and sets it
// there.
void QndlMIDIMapping::Respond(const Controller& controller, int value) const {
    const int v = value < 0 ? 0 : value > 127 ? 127 : value;
    const auto keys = m_controllers.equal_range(controller);
    for (auto it = keys.first; it != keys.second; ++it) {
        const Endpoint& endpoint = it->second;
        // Removing an instance leaves its mappings in the table, so the pointer is checked against
        // the list before it is used.
        if (!QndlInstanceTracker::IsRegistered(endpoint.plugin))
            continue;
        const auto mapping = m_map.find(endpoint);
        const QndlParamInfo* info = ParameterEntry(endpoint.plugin, endpoint.parameterId);
        if (mapping == m_map.end() || !info)
            continue;
        const Range& r = mapping->second.range;
        float x;
        // A range symmetric about zero needs an exact centre, which 127 steps do not have. Values
        // 0 and 1 both give the minimum and 1 to 127 span 126 steps: for -1 to 1, value 1 gives
        // -1, 64 gives exactly 0 and 127 gives 1.
        if (r.min == -r.max) {
            const int steps = v - 1 > 0 ? v - 1 : 0;
            x = v == 64 ? 0.0f : static_cast<float>(steps) * 0.007936508f * (r.max - r.min) + r.min;
        } else {
            // Other ranges use all 127 steps: 0 to 10 at value 64 gives about 5.04.
            x = static_cast<float>(v) * 0.007874016f * (r.max - r.min) + r.min;
        }
        // Whole-number units round down: an indexed range of 0 to 3 at value 64 scales to about
        // 1.51 and selects 1.
        if (r.unit == kAudioUnitParameterUnit_Indexed || r.unit == kAudioUnitParameterUnit_RelativeSemiTones)
            x = std::floor(x);
        else if (r.unit == kAudioUnitParameterUnit_Boolean)
            x = x == 0.0f ? 0.0f : 1.0f;
        // The stored range may be stale or restored from a file: the live table bounds win.
        if (x < info->min)
            x = info->min;
        if (x > info->max)
            x = info->max;
        endpoint.plugin->SetParameter(endpoint.parameterId, x);
    }
}

// Turns restored pairs, known by GUID, into live mappings. Each pair gets one try, since the list
// is emptied at the end, so both of its instances need to be registered by then. Callers run it
// before they use or change the table.
void QndlMIDIMapping::Resolve() {
    if (m_pending.empty())
        return;
    for (const auto& pair : m_pending) {
        Endpoint endpoint = pair.first;
        Mapping mapping = pair.second;
        endpoint.plugin = QndlInstanceTracker::FindGuid(endpoint.guid);
        if (!endpoint.plugin)
            continue;
        mapping.controller.plugin = QndlInstanceTracker::FindGuid(mapping.controller.guid);
        if (!mapping.controller.plugin)
            continue;
        // Saved data is outside input: a parameter the target lacks or a range that cannot
        // scale drops the pair.
        if (!ParameterEntry(endpoint.plugin, endpoint.parameterId) || !std::isfinite(mapping.range.min) ||
            !std::isfinite(mapping.range.max))
            continue;
        // Goes through Insert so that both indexes are filled; a restored pair replaces the
        // mapping its endpoint already has.
        Insert(mapping.controller, endpoint, mapping.range);
    }
    m_pending.clear();
}

// m_controllers is ordered by controller, not endpoint, so all of it is searched for entries that
// point here.
void QndlMIDIMapping::Remove(const Endpoint& endpoint) {
    m_map.erase(endpoint);
    for (auto it = m_controllers.begin(); it != m_controllers.end();) {
        if (it->second.plugin == endpoint.plugin && it->second.parameterId == endpoint.parameterId)
            it = m_controllers.erase(it);
        else
            ++it;
    }
}

void QndlMIDIMapping::Clear() {
    m_map.clear();
    m_controllers.clear();
    m_pending.clear();
}

// Writes a 4-byte version and then one 36-byte record per mapping, so two mappings take 4 + 72 =
// 76 bytes. An empty table writes no chunk.
void QndlMIDIMapping::SaveState(ChunkyChunkWriter& writer) const {
    if (m_map.empty())
        return;
    std::vector<char> bytes(4, 0);
    StoreLE32(bytes.data(), 2);
    for (const auto& entry : m_map) {
        const Endpoint& endpoint = entry.first;
        const Mapping& mapping = entry.second;
        // Both ends need a GUID to be found again after loading, so a pair with an unregistered
        // end is left out.
        if (!QndlInstanceTracker::IsRegistered(endpoint.plugin) ||
            !QndlInstanceTracker::IsRegistered(mapping.controller.plugin))
            continue;
        // GetUIDs returns both numbers, but the LUID is not stored.
        uint32_t luid = 0, endpointGuid = 0, controllerGuid = 0;
        QndlInstanceTracker::GetUIDs(endpoint.plugin, luid, endpointGuid);
        QndlInstanceTracker::GetUIDs(mapping.controller.plugin, luid, controllerGuid);
        char record[kRecordBytesV2] = {};
        StoreLE32(record + 0, endpointGuid);
        StoreLE32(record + 4, static_cast<uint32_t>(endpoint.parameterId));
        StoreLE32(record + 8, controllerGuid);
        StoreLE32(record + 12, static_cast<uint32_t>(mapping.controller.channel));
        StoreLE32(record + 16, static_cast<uint32_t>(mapping.controller.kind));
        StoreLE32(record + 20, static_cast<uint32_t>(mapping.controller.number));
        StoreLEFloat(record + 24, mapping.range.min);
        StoreLEFloat(record + 28, mapping.range.max);
        // The unit takes one byte and RestoreState reads it back as signed; the three bytes after
        // it stay zero.
        record[32] = static_cast<char>(mapping.range.unit & 0xFF);
        bytes.insert(bytes.end(), record, record + kRecordBytesV2);
    }
    writer.Append(kMappingChunk, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Replaces the whole table. The old mappings go first, so state without a usable chunk leaves
// none. The new pairs only enter m_pending, with null plug-in pointers, until Resolve runs.
void QndlMIDIMapping::RestoreState(const ChunkyChunkReader& reader) {
    Clear();
    const ChunkyChunkReader::Entry* chunk = reader.Find(kMappingChunk);
    if (!chunk || !chunk->data || chunk->length < 4)
        return;
    const uint32_t version = LoadLE32(chunk->data);
    uint32_t recordBytes = 0;
    if (version == 2)
        recordBytes = kRecordBytesV2;
    else if (version == 1)
        recordBytes = kRecordBytesV1;
    else
        return;
    // Division drops an incomplete record at the end: a version 2 chunk of 80 bytes has 76 after
    // the version, which makes two records and four ignored bytes. The count is bound by the
    // chunk's length, so the reserve is too.
    const uint32_t count = (chunk->length - 4) / recordBytes;
    m_pending.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* r = chunk->data + 4 + static_cast<size_t>(i) * recordBytes;
        Endpoint endpoint{nullptr, LoadLE32(r + 0), static_cast<int32_t>(LoadLE32(r + 4))};
        Controller controller{nullptr, LoadLE32(r + 8), static_cast<int32_t>(LoadLE32(r + 12)),
                              static_cast<int32_t>(LoadLE32(r + 16)), static_cast<int32_t>(LoadLE32(r + 20))};
        // Version 1 has no unit byte and gets unit 0. The cast through int8_t restores the sign of
        // a negative unit.
        Range range{LoadLEFloat(r + 24), LoadLEFloat(r + 28),
                    version == 2 ? static_cast<int32_t>(static_cast<int8_t>(r[32])) : 0};
        m_pending.emplace_back(endpoint, Mapping{controller, range});
    }
}

std::string QndlMIDIMapping::ControllerAsString(const Endpoint& endpoint) const {
    const auto found = m_map.find(endpoint);
    if (found == m_map.end())
        return std::string();
    const Controller& c = found->second.controller;
    // The kind can come from saved data, which is not checked on loading, and it indexes
    // ms_typeStrings below.
    if (c.kind < 0 || c.kind > 3)
        return std::string();
    const char* name = "";
    uint32_t luid = 0, guid = 0;
    // If the controller's plug-in is gone, the text still shows channel and number, with an empty
    // name and zeros as its numbers.
    if (QndlInstanceTracker::IsRegistered(c.plugin)) {
        const char* display = nullptr;
        if (GetValue(c.plugin, kSecondaryAppSupportNameProperty, display) && display)
            name = display;
        QndlInstanceTracker::GetUIDs(c.plugin, luid, guid);
    }
    char text[256];
    // Channel pressure has no controller number, so none is printed. Channels are stored from 0
    // and shown from 1.
    if (c.kind == kChannelPressure)
        std::snprintf(text, sizeof(text), "%s %d (%d) Ch%d %s", name, static_cast<int>(luid), static_cast<int>(guid),
                      c.channel + 1, ms_typeStrings[c.kind]);
    else
        std::snprintf(text, sizeof(text), "%s %d (%d) Ch%d %s%d", name, static_cast<int>(luid), static_cast<int>(guid),
                      c.channel + 1, ms_typeStrings[c.kind], c.number);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Instances

const char* QndlInstanceTracker::Instance::GetOSCName() {
    // The plug-in's pointer is kept, not its text. While there is no name, each call asks again.
    if (!oscName) {
        const char* name = nullptr;
        if (GetValue(plugin, kOSCNameProperty, name))
            oscName = name;
    }
    return oscName;
}

// Gives the lowest number not used by another instance of the same OSC name, on first use, and
// keeps it. If instances of that name hold 1 and 3, the next one gets 2.
uint32_t QndlInstanceTracker::Instance::GetLUID() {
    if (luid != 0)
        return luid;
    const char* mine = GetOSCName();
    // No list of taken numbers: this runs on audio threads too (parameter notifications).
    auto taken = [&](uint32_t candidate) {
        // Instances without a number hold 0 and never match, as candidates start at 1. Those
        // without an OSC name form a group of their own.
        for (Instance& other : ms_instances) {
            if (&other == this || other.luid != candidate)
                continue;
            const char* theirs = other.GetOSCName();
            if ((mine && theirs && std::strcmp(mine, theirs) == 0) || (!mine && !theirs))
                return true;
        }
        return false;
    };
    uint32_t candidate = 1;
    while (taken(candidate))
        ++candidate;
    luid = candidate;
    return luid;
}

// Only compares addresses and never looks inside the plug-in, so it can be asked about a pointer
// whose object is gone. The result points into ms_instances.
QndlInstanceTracker::Instance* QndlInstanceTracker::Find(const QndlAuBase* plugin) {
    if (!plugin)
        return nullptr;
    for (Instance& instance : ms_instances)
        if (instance.plugin == plugin)
            return &instance;
    return nullptr;
}

bool QndlInstanceTracker::IsRegistered(const QndlAuBase* plugin) { return Find(plugin) != nullptr; }

// With 1, 2 and 4 in use the result is 3. It is at most one more than the number of instances, so
// the search ends. Zero is never given out, since it stands for no GUID.
uint32_t QndlInstanceTracker::SmallestFreeGuid() {
    uint32_t candidate = 1;
    for (;;) {
        const bool used = std::any_of(ms_instances.begin(), ms_instances.end(),
                                      [&](const Instance& i) { return i.guid == candidate; });
        if (!used)
            return candidate;
        ++candidate;
    }
}

void QndlInstanceTracker::GiveMissingGuids() {
    // Numbers are assigned one at a time, so each search already sees the ones given just before.
    for (Instance& instance : ms_instances)
        if (instance.guid == 0)
            instance.guid = SmallestFreeGuid();
}

// Missing GUIDs are filled in first, so no instance holds 0 and looking up 0 finds none.
QndlAuBase* QndlInstanceTracker::FindGuid(uint32_t guid) {
    GiveMissingGuids();
    for (const Instance& instance : ms_instances)
        if (instance.guid == guid)
            return instance.plugin;
    return nullptr;
}

void QndlInstanceTracker::AddInstance(QndlAuBase* plugin) {
    if (!plugin)
        return;
    Guard guard(ms_criticalSection);
    // Adding an instance twice keeps its first entry and numbers.
    if (Find(plugin))
        return;
    const uint32_t guid = SmallestFreeGuid();
    // OSC name and LUID stay empty until GetOSCName and GetLUID are first asked for them.
    ms_instances.push_back({plugin, nullptr, 0, guid});
}

// Frees the instance's GUID, which the next AddInstance may give out again. An unknown pointer
// changes nothing.
void QndlInstanceTracker::RemoveInstance(QndlAuBase* plugin) {
    Guard guard(ms_criticalSection);
    ms_instances.erase(
        std::remove_if(ms_instances.begin(), ms_instances.end(), [&](const Instance& i) { return i.plugin == plugin; }),
        ms_instances.end());
}

// On success the lock stays held, so the instance cannot be removed until the caller passes the
// returned pointer to Unlock. On null it has already been released.
QndlAuBase* QndlInstanceTracker::Lock(QndlAuBase* plugin) {
    ms_criticalSection.Enter();
    if (plugin && Find(plugin))
        return plugin;
    ms_criticalSection.Leave();
    return nullptr;
}

void QndlInstanceTracker::Unlock(QndlAuBase* plugin) {
    // Null comes from a failed Lock, which has left the section already; leaving it again would
    // break the balance.
    if (plugin)
        ms_criticalSection.Leave();
}

// An unknown plug-in leaves both outputs as they were, so callers set them to 0 beforehand. It
// takes no lock itself.
void QndlInstanceTracker::GetUIDs(QndlAuBase* plugin, uint32_t& luid, uint32_t& guid) {
    Instance* instance = Find(plugin);
    if (!instance)
        return;
    GiveMissingGuids();
    luid = instance->GetLUID();
    guid = instance->guid;
}

int32_t QndlInstanceTracker::GlobalNumber(const QndlAuBase* plugin) {
    Guard guard(ms_criticalSection);
    // Returns 0 for an unregistered plug-in, which SetLastTouchedParameter relies on.
    const Instance* instance = Find(plugin);
    return instance ? static_cast<int32_t>(instance->guid) : 0;
}

uint32_t QndlInstanceTracker::InstanceCount() {
    Guard guard(ms_criticalSection);
    return static_cast<uint32_t>(ms_instances.size());
}

// ---------------------------------------------------------------------------------------------
// By OSC index

void QndlInstanceTracker::SetParameterOnAllByOSCIndex(int oscIndex, int parameter, float value) {
    // Several instances may share an OSC index and all of them are set, except those whose table
    // lacks the parameter.
    Guard guard(ms_criticalSection);
    for (const Instance& instance : ms_instances)
        if (OSCIndexOf(instance.plugin) == oscIndex && ParameterEntry(instance.plugin, parameter))
            instance.plugin->SetParameter(parameter, value);
}

float QndlInstanceTracker::GetParameterFromAllByOSCIndex(int oscIndex, int parameter) {
    Guard guard(ms_criticalSection);
    // The first instance with this index decides. If it lacks the parameter the result is 0, and
    // later matches are not asked.
    for (const Instance& instance : ms_instances)
        if (OSCIndexOf(instance.plugin) == oscIndex)
            return ParameterEntry(instance.plugin, parameter) ? instance.plugin->GetParameter(parameter) : 0.0f;
    return 0.0f;
}

void QndlInstanceTracker::SetGUIBoolValueOnAllByOSCIndex(int oscIndex, int id, int value) {
    // The ids index guiBoolValues, so they are limited to 0 to 7 before the lock is taken.
    if (id < 0 || id >= 8)
        return;
    Guard guard(ms_criticalSection);
    for (const Instance& instance : ms_instances) {
        if (OSCIndexOf(instance.plugin) != oscIndex)
            continue;
        // The block lives in the plug-in object, which is not const; scripts write its indicators.
        if (auto* block = const_cast<QN::DataToGui*>(instance.plugin->GetDataToGui()))
            block->guiBoolValues[id].store(value != 0, std::memory_order_relaxed);
    }
}

bool QndlInstanceTracker::GetGUIBoolValueFromAllByOSCIndex(int oscIndex, int id) {
    if (id < 0 || id >= 8)
        return false;
    Guard guard(ms_criticalSection);
    for (const Instance& instance : ms_instances) {
        if (OSCIndexOf(instance.plugin) != oscIndex)
            continue;
        const QN::DataToGui* block = instance.plugin->GetDataToGui();
        // The first matching instance answers, and without a GUI block the answer is false.
        return block && block->guiBoolValues[id].load(std::memory_order_relaxed) != 0;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// QNDL addresses

void QndlInstanceTracker::HandleQNDLMessage(const QndlOSCMessage& group, float value) {
    // Without an OSC name the instance number is a GUID. With one it is a LUID among the instances
    // of that name, and a negative number addresses all of them.
    Guard guard(ms_criticalSection);
    GiveMissingGuids();
    for (Instance& instance : ms_instances) {
        if (group.oscName) {
            const char* name = instance.GetOSCName();
            if (!name || std::strcmp(name, group.oscName) != 0)
                continue;
            if (group.instanceNumber >= 0 && instance.GetLUID() != static_cast<uint32_t>(group.instanceNumber))
                continue;
        } else if (group.instanceNumber < 0 || instance.guid != static_cast<uint32_t>(group.instanceNumber)) {
            continue;
        }
        // 64 bits keep the sum with the offset from overflowing: 2147483647 + 1 is then simply out
        // of range and skipped.
        int64_t parameter = group.parameterIndex;
        if (group.parameterName) {
            const std::vector<std::string>* names = nullptr;
            if (!GetValue(instance.plugin, kOSCParameterNamesProperty, names) || !names)
                continue;
            const auto found = std::find(names->begin(), names->end(), group.parameterName);
            if (found == names->end())
                continue;
            parameter = found - names->begin();
        }
        // The offset applies to an index found by name as well: a name at position 5 with offset 2
        // sets parameter 7.
        parameter += group.parameterOffset;
        if (parameter < 0 || parameter >= ParameterCountOf(instance.plugin))
            continue;
        instance.plugin->SetParameter(static_cast<int>(parameter), value);
        // A GUID or LUID names one instance.
        if (!group.oscName || group.instanceNumber >= 0)
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// Receivers

void QndlInstanceTracker::AddParameterNotificationReceiver(IQndlParameterNotificationReceiver* receiver) {
    // The list keeps the bare pointer and does not own it, so a receiver must be removed before it
    // is destroyed. One added twice is told twice.
    Guard guard(ms_criticalSection);
    ms_receivers.push_back(receiver);
    ms_receiverCount.store(static_cast<uint32_t>(ms_receivers.size()), std::memory_order_release);
}

void QndlInstanceTracker::RemoveParameterNotificationReceiver(IQndlParameterNotificationReceiver* receiver) {
    Guard guard(ms_criticalSection);
    // Takes out every occurrence of the receiver. Because NotifySetParam holds the same lock, no
    // call from another thread is still running once this returns.
    ms_receivers.erase(std::remove(ms_receivers.begin(), ms_receivers.end(), receiver), ms_receivers.end());
    ms_receiverCount.store(static_cast<uint32_t>(ms_receivers.size()), std::memory_order_release);
}

void QndlInstanceTracker::NotifySetParam(QndlAuBase* plugin, int parameter, float value) {
    // Receivers are called with the lock held and in the middle of the loop, so they must not add
    // or remove receivers from within the call.
    Guard guard(ms_criticalSection);
    for (IQndlParameterNotificationReceiver* receiver : ms_receivers)
        if (receiver)
            receiver->NotifySetParam(plugin, parameter, value);
}

// ---------------------------------------------------------------------------------------------
// MIDI learn

void QndlInstanceTracker::SetLastTouchedParameter(QndlAuBase* plugin, int32_t parameter) {
    // Stores the GUID instead of the pointer, so the record cannot dangle once the instance is
    // gone. GUID 3 and parameter 5 give hex 0000000300000005; an unregistered plug-in clears the
    // record.
    const uint32_t guid = static_cast<uint32_t>(GlobalNumber(plugin));
    const uint64_t record = guid == 0 ? 0 : (uint64_t{guid} << 32) | static_cast<uint32_t>(parameter);
    ms_lastTouched.store(record, std::memory_order_release);
}

// On failure the outputs are null and -1. That happens when nothing was touched, when the instance
// has been removed or when the index is outside its parameters.
bool QndlInstanceTracker::GetLastTouchedParameter(QndlAuBase*& plugin, int32_t& parameter) {
    plugin = nullptr;
    parameter = -1;
    const uint64_t record = ms_lastTouched.load(std::memory_order_acquire);
    Guard guard(ms_criticalSection);
    QndlAuBase* found = record == 0 ? nullptr : FindGuid(static_cast<uint32_t>(record >> 32));
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(record));
    if (!found || index < 0 || static_cast<uint32_t>(index) >= found->ParameterCount())
        return false;
    plugin = found;
    parameter = index;
    return true;
}

int32_t QndlInstanceTracker::RecentMessageListLast() {
    // The counter keeps running, and the remainder is the slot written last.
    return static_cast<int32_t>(ms_recentMessageListLast.load(std::memory_order_acquire) % kRecentMessages);
}

QndlInstanceTracker::RecentMessage QndlInstanceTracker::GetRecentMessage(int index) {
    if (index < 0 || index >= kRecentMessages)
        return {};
    return Unpack(ms_recentMessageList[index].load(std::memory_order_acquire));
}

// Handles controller change, poly pressure and channel pressure. Other messages, notes among them,
// are neither recorded nor mapped.
void QndlInstanceTracker::HandleMessageQueueItem(const QN::MessageQueueItem* item, QndlAuBase* plugin) {
    if (!item || item->type != QN::kMessageTypeMIDI)
        return;
    QndlMIDIMapping::Controller controller{plugin, 0, item->channel & 0x0F, 0, 0};
    int value = item->data2;
    switch (item->status) {
    case 0xA0:
        controller.kind = QndlMIDIMapping::kPolyPressure;
        controller.number = item->data1;
        break;
    case 0xB0:
        controller.kind = QndlMIDIMapping::kControlChange;
        controller.number = item->data1;
        break;
    case 0xD0:
        controller.kind = QndlMIDIMapping::kChannelPressure;
        controller.number = 0;
        // Channel pressure carries its value in the first data byte, unlike the other two, which
        // have their number there.
        value = item->data1;
        break;
    default: return;
    }

    Guard guard(ms_criticalSection);
    uint32_t senderGuid = 0;
    // A sender that is not registered is recorded with GUID 0.
    if (const Instance* sender = Find(plugin)) {
        GiveMissingGuids();
        senderGuid = sender->guid;
    }
    // The slot is filled before the counter moves, so RecentMessageListLast does not point to a
    // message that is still missing. Writers are kept apart by the lock.
    const uint32_t slot = (ms_recentMessageListLast.load(std::memory_order_relaxed) + 1) % kRecentMessages;
    ms_recentMessageList[slot].store(
        Pack({item->status, static_cast<uint8_t>(controller.channel), item->data1, item->data2, senderGuid}),
        std::memory_order_release);
    ms_recentMessageListLast.fetch_add(1, std::memory_order_acq_rel);

    QndlAuBase* touched = nullptr;
    int32_t parameter = -1;
    if (MIDILearnActive() && GetLastTouchedParameter(touched, parameter) && Lock(touched)) {
        if (const QndlParamInfo* info = ParameterEntry(touched, parameter)) {
            // Pending pairs go in before the new one. Resolved later, a restored pair for the same
            // parameter would replace what was just learned.
            ms_midiMappings.Resolve();
            // The learned range is the parameter's full range. GUID 0 is enough here, because the
            // table compares pointers and SaveState asks for the GUID itself.
            ms_midiMappings.Insert(controller, {touched, 0, parameter}, {info->min, info->max, info->unit});
        }
        Unlock(touched);
    }
    ms_midiMappings.Resolve();
    // Runs after learning, so the message that taught a mapping already moves the parameter.
    ms_midiMappings.Respond(controller, value);
}

std::string QndlInstanceTracker::ControllerAsString(QndlAuBase* plugin, int parameter) {
    ms_midiMappings.Resolve();
    return ms_midiMappings.ControllerAsString({plugin, 0, parameter});
}

void QndlInstanceTracker::ClearCurrentMapping() {
    QndlAuBase* touched = nullptr;
    int32_t parameter = -1;
    if (!GetLastTouchedParameter(touched, parameter) || !Lock(touched))
        return;
    // Restored pairs must be in the table before the removal; one still pending would otherwise
    // bring the mapping back.
    ms_midiMappings.Resolve();
    ms_midiMappings.Remove({touched, 0, parameter});
    Unlock(touched);
}

void QndlInstanceTracker::ClearAllMappings() {
    Guard guard(ms_criticalSection);
    // Also drops restored pairs that were not resolved yet.
    ms_midiMappings.Clear();
}

void QndlInstanceTracker::SaveMIDIMappings(ChunkyChunkWriter& writer) {
    Guard guard(ms_criticalSection);
    // SaveState writes only the live table, so pending pairs have to be resolved first or they
    // would be lost from the saved state.
    ms_midiMappings.Resolve();
    ms_midiMappings.SaveState(writer);
}

void QndlInstanceTracker::RestoreMIDIMappings(const ChunkyChunkReader& reader) {
    Guard guard(ms_criticalSection);
    // Only reads the pairs; the next call that runs Resolve connects them to instances.
    ms_midiMappings.RestoreState(reader);
}

// dst needs room for src with its NUL, in case there are no spaces. It may be the same buffer as
// src, since writing never gets ahead of reading. If either is null, nothing is written.
void QndlInstanceTracker::CopyStrippingSpaces(char* dst, const char* src) {
    if (!dst || !src)
        return;
    for (; *src; ++src)
        if (*src != ' ')
            *dst++ = *src;
    *dst = '\0';
}
