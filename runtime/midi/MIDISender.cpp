#include "runtime/midi/MIDISender.h"

#include "platform/MidiOutput.h"
#include "platform/MidiSystem.h"

#include <unistd.h>

#include <cstdio>

namespace QN {

namespace {

// The listed names as the sender compares them.
constexpr size_t kMaxEndpointNameBytes = 199;

// Notes on at the destination, as the sender thread sent them: one bit per channel and note.
class SoundingNotes {
public:
    void Sent(const MIDISender::Message& m) {
        if (m.length < 3)
            return;
        const uint8_t kind = m.data[0] & 0xF0;
        const uint32_t bit = static_cast<uint32_t>(m.data[0] & 0x0F) * 128u + (m.data[1] & 0x7Fu);
        if (kind == 0x90 && m.data[2] > 0)
            mOn[bit / 64] |= uint64_t(1) << (bit % 64);
        else if (kind == 0x80 || kind == 0x90)
            mOn[bit / 64] &= ~(uint64_t(1) << (bit % 64));
    }
    // A note-off (velocity 0) for every note still on, then none is on.
    void Release(MidiOutput& output) {
        for (uint32_t bit = 0; bit < 16 * 128; ++bit) {
            if (!(mOn[bit / 64] & (uint64_t(1) << (bit % 64))))
                continue;
            const uint8_t off[3] = {static_cast<uint8_t>(0x80 | (bit / 128)), static_cast<uint8_t>(bit % 128), 0};
            output.Send(off, sizeof(off));
        }
        for (uint64_t& word : mOn)
            word = 0;
    }

private:
    uint64_t mOn[16 * 128 / 64] = {};
};

} // namespace

MIDISender::MessageQueue::MessageQueue(uint32_t slots)
: mSlots(slots < 2 ? 2 : slots), mMessages(new Message[mSlots]), mReadIndex(mSlots - 1) {}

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

MIDISender::MIDISender(uint32_t queueSlots) : mQueue(queueSlots) {}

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
    {
        std::lock_guard<std::mutex> lock(mDestinationLock);
        if (!found) {
            mDestinationName.clear();
            mDestination.store(0, std::memory_order_release);
        } else {
            mDestinationName = name;
            mLastChoice = mLastChoice + 1 != 0 ? mLastChoice + 1 : 1;
            mDestination.store(mLastChoice, std::memory_order_release);
        }
    }
    // The thread ends the notes left at the old destination now, not with the next message.
    mTask.Wake();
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
    SoundingNotes sounding;
    for (;;) {
        const uint32_t bits = flags.Wait();
        const uint32_t choice = mDestination.load(std::memory_order_acquire);
        // Notes left on go off where they were played, before the port moves on.
        if (choice != connected)
            sounding.Release(output);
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
            if (choice != 0 && message->length > 0 && output.Send(message->data, static_cast<size_t>(message->length)))
                sounding.Sent(*message);
        }
        // The last messages went out above; what they left on ends with the thread.
        if (bits & kQuitFlag)
            break;
    }
    sounding.Release(output);
    output.Close();
}

} // namespace QN
