#include "runtime/midi/MIDISender.h"

#include "platform/MidiOutput.h"
#include "platform/MidiSystem.h"

#include <unistd.h>

#include <cstdio>

namespace QN {

namespace {

// The listed names as the sender compares them.
constexpr size_t kMaxEndpointNameBytes = 199;

} // namespace

bool MIDISender::MessageQueue::Write(const Message& message) {
    const uint32_t write = mWriteIndex.load(std::memory_order_relaxed);
    if (write == mReadIndex.load(std::memory_order_acquire)) {
        // write(2) rather than stdio: it neither allocates nor locks on the audio thread.
        static const char kText[] = "MIDISender::MessageQueue::Write() overflow\n";
        ssize_t ignored = ::write(2, kText, sizeof(kText) - 1);
        (void)ignored;
        return false;
    }
    mMessages[write] = message;
    mWriteIndex.store(Next(write), std::memory_order_release);
    return true;
}

const MIDISender::Message* MIDISender::MessageQueue::Read() {
    const uint32_t next = Next(mReadIndex.load(std::memory_order_relaxed));
    if (next == mWriteIndex.load(std::memory_order_acquire))
        return nullptr;
    mReadIndex.store(next, std::memory_order_release);
    return &mMessages[next];
}

MIDISender::~MIDISender() { DestroyTask(); }

void MIDISender::CreateTask() {
    if (mTask.IsRunning()) {
        std::printf("Warning: Attempt to recreate MIDI task\n");
        std::fflush(stdout);
        return;
    }
    if (!mTask.Start([this](EventFlags& flags) { TaskMain(flags); })) {
        std::printf("MPCreateTask returned %d\n", -1);
        std::fflush(stdout);
        return;
    }
    // Messages queued before the thread ran go out now, not with the next Send.
    mTask.Wake();
}

void MIDISender::DestroyTask() {
    if (!mTask.IsRunning())
        return;
    mTask.Stop(10000, "DestroyMIDITask timeout on shutdown");
}

void MIDISender::SetMIDIEndpoint(const std::string& name) {
    bool found = false;
    for (const std::string& listed : MidiDestinationNames()) {
        if (listed.compare(0, kMaxEndpointNameBytes, name) == 0) {
            found = true;
            break;
        }
    }
    std::lock_guard<std::mutex> lock(mDestinationLock);
    if (!found) {
        mDestinationName.clear();
        mDestination.store(0, std::memory_order_release);
        return;
    }
    mDestinationName = name;
    mLastChoice = mLastChoice + 1 != 0 ? mLastChoice + 1 : 1;
    mDestination.store(mLastChoice, std::memory_order_release);
}

void MIDISender::Send(uint64_t timeStamp, int length, const uint8_t* bytes) {
    if (mDestination.load(std::memory_order_relaxed) == 0)
        return;
    Message message;
    message.timeStamp = timeStamp;
    message.length = length < 0 || bytes == nullptr ? 0 : length > 4 ? 4 : length;
    for (int32_t i = 0; i < message.length; ++i)
        message.data[i] = bytes[i];
    if (mQueue.Write(message))
        mTask.Wake();
}

void MIDISender::TaskMain(EventFlags& flags) {
    static const char kClientName[] = "QN::MIDISender";
    MidiOutput output;
    output.Create(kClientName);
    uint32_t connected = 0; // the choice the output port is connected for
    for (;;) {
        const uint32_t bits = flags.Wait();
        if (bits & kQuitFlag)
            break;
        const uint32_t choice = mDestination.load(std::memory_order_acquire);
        // A connection that failed (the port list moved, the service was busy) is tried again
        // with the next message.
        if (choice != connected || (choice != 0 && !output.IsConnected())) {
            std::string name;
            {
                std::lock_guard<std::mutex> lock(mDestinationLock);
                name = mDestinationName;
            }
            // A service that did not answer when the thread began is asked again.
            if (choice != 0 && !output.IsCreated())
                output.Create(kClientName);
            if (choice == 0)
                output.Disconnect();
            else
                output.Connect("Output", name);
            connected = choice;
        }
        while (const Message* message = mQueue.Read()) {
            if (choice != 0 && message->length > 0)
                output.Send(message->data, static_cast<size_t>(message->length));
        }
    }
    output.Close();
}

} // namespace QN
