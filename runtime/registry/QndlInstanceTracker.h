#pragma once
// The process-wide registry of live plug-in instances: their identity numbers (GUID unique among
// all live instances, LUID unique among live instances of one plug-in type), access to other
// instances by OSC index for the MIDI scripts, the parameter-notification receivers, and MIDI
// learn with its one table of controller-to-parameter mappings (saved as the 'mmap' chunk).
// One lock guards the instance list, the receivers and the table.
#include "platform/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QndlAuBase;
class ChunkyChunkWriter;
class ChunkyChunkReader;
struct QndlParamInfo;
struct QndlOSCMessage;
namespace QN {
class MessageQueueItem;
}

class IQndlParameterNotificationReceiver {
public:
    virtual ~IQndlParameterNotificationReceiver() = default;
    virtual void NotifySetParam(QndlAuBase* plugin, int parameter, float value) = 0;
};

// Maps MIDI controllers received by any instance to parameters of any instance. Every operation
// expects the registry lock held by the caller.
class QndlMIDIMapping {
public:
    // Kinds of controller.
    enum : int32_t { kControlChange = 0, kNote = 1, kPolyPressure = 2, kChannelPressure = 3 };

    struct Controller {
        QndlAuBase* plugin; // the instance whose MIDI stream carried the message
        uint32_t guid;      // 0 when made by learning; the saved GUID when read from a chunk
        int32_t channel;    // 0..15
        int32_t kind;
        int32_t number; // controller number, the note for poly pressure, 0 for channel pressure
        bool operator<(const Controller& other) const;
        // Same source, channel, kind and number (the GUID takes no part).
        bool SameAs(const Controller& other) const { return !(*this < other) && !(other < *this); }
    };
    struct Endpoint {
        QndlAuBase* plugin;
        uint32_t guid;
        int32_t parameterId; // index into the plug-in's parameter table
        bool operator<(const Endpoint& other) const;
    };
    struct Range {
        float min;
        float max;
        int32_t unit; // ParameterUnit
    };
    struct Mapping {
        Controller controller;
        Range range;
    };

    static const char* const ms_typeStrings[4];

    void Insert(const Controller& controller, const Endpoint& endpoint, const Range& range);
    // value 0..127; sets every parameter the controller drives, in the order they were mapped.
    void Respond(const Controller& controller, int value) const;
    // Pending pairs whose instances are live (and whose parameter and range are valid) join the
    // table; the others are dropped.
    void Resolve();
    void Remove(const Endpoint& endpoint);
    void Clear();
    void SaveState(ChunkyChunkWriter& writer) const;
    void RestoreState(const ChunkyChunkReader& reader);
    std::string ControllerAsString(const Endpoint& endpoint) const;

    size_t MappingCount() const { return m_map.size(); }
    size_t PendingCount() const { return m_pending.size(); }

private:
    std::map<Endpoint, Mapping> m_map;                   // a parameter follows at most one controller
    std::multimap<Controller, Endpoint> m_controllers;   // a controller drives any number of parameters
    std::vector<std::pair<Endpoint, Mapping>> m_pending; // restored, known only by GUIDs
};

class QndlInstanceTracker {
public:
    struct Instance {
        QndlAuBase* plugin;
        const char* oscName; // fetched on first use; text owned by the plug-in
        uint32_t luid;       // 0 until first asked for
        uint32_t guid;

        uint32_t GetLUID();
        const char* GetOSCName();
    };

    // One learnable message as it was received: its bytes and the sender's GUID, copied, so
    // that reading it never touches another instance's queue.
    struct RecentMessage {
        uint8_t status; // 0xA0, 0xB0 or 0xD0; 0 in an entry never written
        uint8_t channel;
        uint8_t data1;
        uint8_t data2;
        uint32_t guid;
    };
    static constexpr int kRecentMessages = 5;

    static void AddInstance(QndlAuBase* plugin);
    static void RemoveInstance(QndlAuBase* plugin);

    // Enters the lock and answers the plug-in when it is registered (the lock stays held);
    // otherwise leaves the lock and answers none.
    static QndlAuBase* Lock(QndlAuBase* plugin);
    static void Unlock(QndlAuBase* plugin);
    // Caller holds the lock. Leaves both untouched for a plug-in that is not registered.
    static void GetUIDs(QndlAuBase* plugin, uint32_t& luid, uint32_t& guid);

    // By OSC index (integer part of "OSC Port Offset"), every instance in registration order.
    static void SetParameterOnAllByOSCIndex(int oscIndex, int parameter, float value);
    static float GetParameterFromAllByOSCIndex(int oscIndex, int parameter);
    static void SetGUIBoolValueOnAllByOSCIndex(int oscIndex, int id, int value);
    static bool GetGUIBoolValueFromAllByOSCIndex(int oscIndex, int id);
    // One group of a "/qndl/" address: sets the plain value on the instances it names, under the
    // lock. Groups that match no instance or no parameter change nothing.
    static void HandleQNDLMessage(const QndlOSCMessage& group, float value);

    static void AddParameterNotificationReceiver(IQndlParameterNotificationReceiver* receiver);
    static void RemoveParameterNotificationReceiver(IQndlParameterNotificationReceiver* receiver);
    static void NotifySetParam(QndlAuBase* plugin, int parameter, float value);
    // False while no receiver is registered, so changes need not take the lock; any thread.
    static bool HasParameterNotificationReceivers() { return ms_receiverCount.load(std::memory_order_acquire) != 0; }

    // MIDI learn and respond for one queue item that plugin's stream carried. Audio thread.
    static void HandleMessageQueueItem(const QN::MessageQueueItem* item, QndlAuBase* plugin);
    // Caller holds the lock.
    static std::string ControllerAsString(QndlAuBase* plugin, int parameter);
    static void ClearCurrentMapping();
    static void ClearAllMappings();
    static void SaveMIDIMappings(ChunkyChunkWriter& writer);
    static void RestoreMIDIMappings(const ChunkyChunkReader& reader);
    // Copies src to dst without its space characters, terminating zero included.
    static void CopyStrippingSpaces(char* dst, const char* src);

    // The last touched parameter, published by the interface toolkit when an edit gesture begins
    // (main thread). Get answers it only while the plug-in is registered and the index lies in
    // its parameter table; takes the lock. Any thread.
    static void SetLastTouchedParameter(QndlAuBase* plugin, int32_t parameter);
    static bool GetLastTouchedParameter(QndlAuBase*& plugin, int32_t& parameter);
    static void SetMIDILearnActive(bool active) { ms_midiLearnActive.store(active, std::memory_order_relaxed); }
    static bool MIDILearnActive() { return ms_midiLearnActive.load(std::memory_order_relaxed); }
    // Index of the newest recent message, 0..4, and one entry; any thread, no lock.
    static int32_t RecentMessageListLast();
    static RecentMessage GetRecentMessage(int index);

    // The GUID of a registered plug-in, 0 otherwise; takes the lock.
    static int32_t GlobalNumber(const QndlAuBase* plugin);
    static uint32_t InstanceCount();
    // Caller holds the lock. The plug-in of a GUID, or none.
    static QndlAuBase* FindGuid(uint32_t guid);
    static bool IsRegistered(const QndlAuBase* plugin);

    static std::vector<Instance> ms_instances;     // under ms_criticalSection; registration order
    static QN::CriticalSection ms_criticalSection; // any thread (main, audio, OSC, render)
    static std::vector<IQndlParameterNotificationReceiver*> ms_receivers; // under ms_criticalSection
    static QndlMIDIMapping ms_midiMappings;                               // under ms_criticalSection

private:
    static Instance* Find(const QndlAuBase* plugin);
    static uint32_t SmallestFreeGuid();
    static void GiveMissingGuids();

    static std::atomic<bool> ms_midiLearnActive;   // written by the main thread, read by audio threads
    static std::atomic<uint32_t> ms_receiverCount; // written under the lock on receiver changes, read by any thread
    // One record (GUID << 32 | parameter index), 0 for none: written by main, read by any thread.
    static std::atomic<uint64_t> ms_lastTouched;
    // Written by audio threads (any instance), read by the Learner's display; each entry is one
    // packed 64-bit word so no reader sees half of one.
    static std::atomic<uint64_t> ms_recentMessageList[kRecentMessages];
    static std::atomic<uint32_t> ms_recentMessageListLast; // counts messages; newest entry = count % 5
};
