#pragma once
// A MIDI output with its own thread that sends short messages to a system MIDI destination chosen
// by name (the CV To MIDI plug-in). The audio thread queues messages into a lock-free ring; the
// sender thread sends them in order. Notes it sent and that are still on get their note-off
// from the sender thread when the destination changes and when the thread ends.
//
// Threads: Send runs on the audio thread (the ring's one writer); the sender thread is the ring's
// one reader and owns the MIDI client; CreateTask, DestroyTask and SetMIDIEndpoint run on the
// main thread.
#include "platform/Task.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace QN {

class MIDISender {
public:
    struct Message {
        uint64_t timeStamp = 0; // host time (ns); the service sends at once, so it is not used
        int32_t length = 0;     // bytes, 0..4
        uint8_t data[4] = {};
    };

    // Messages held by value with QN::MessageQueue's rules: the slot of the last read is never
    // overwritten, so a ring of n slots holds at most n - 1 waiting. One writer thread, one reader
    // thread, no lock.
    class MessageQueue {
    public:
        static constexpr uint32_t kSlots = 64; // the usual size

        explicit MessageQueue(uint32_t slots = kSlots);

        // Copies the message in; when the ring is full it is dropped with the line
        // "MIDISender::MessageQueue::Write() overflow" on standard error. Never allocates.
        bool Write(const Message& message);
        // The next message, or null; it stays valid until the next Read.
        const Message* Read();

    private:
        uint32_t Next(uint32_t slot) const { return slot + 1 < mSlots ? slot + 1 : 0; }

        uint32_t mSlots;
        std::unique_ptr<Message[]> mMessages;
        std::atomic<uint32_t> mReadIndex;     // written by the reader, read by the writer
        std::atomic<uint32_t> mWriteIndex{0}; // written by the writer, read by the reader
    };

    // queueSlots: the ring's size (at least 2), allocated here.
    explicit MIDISender(uint32_t queueSlots = MessageQueue::kSlots);
    // Stops the thread.
    ~MIDISender();
    MIDISender(const MIDISender&) = delete;
    MIDISender& operator=(const MIDISender&) = delete;

    void CreateTask();
    // Stops the thread (up to 10 s before a time-out line, then waits on); nothing without one.
    void DestroyTask();

    // Chooses the destination whose listed name (at most 199 bytes) is name exactly; none when no
    // destination has it. Main thread.
    void SetMIDIEndpoint(const std::string& name);

    // Queues the message (bytes past the fourth are cut) and wakes the thread when a destination
    // is set and the ring takes it; without a destination nothing is queued. Audio thread.
    void Send(uint64_t timeStamp, int length, const uint8_t* bytes);

private:
    void TaskMain(EventFlags& flags);

    MessageQueue mQueue;
    // The chosen destination's name: written by SetMIDIEndpoint, read by the sender thread
    // before it sends; under mDestinationLock, which the audio thread never takes.
    std::mutex mDestinationLock;
    std::string mDestinationName;
    // 0: no destination; otherwise changes with each choice. Written by SetMIDIEndpoint (with
    // the name, release), read by Send (relaxed: it only gates queueing) and the sender thread
    // (acquire, to reconnect when it changed).
    std::atomic<uint32_t> mDestination{0};
    uint32_t mLastChoice = 0; // main thread: the last value given to mDestination
    Task mTask;               // started and stopped by the main thread
};

} // namespace QN
