#include "platform/MidiOutput.h"

#include "platform/MidiRtApi.h"
#include "platform/MidiSystem.h"

#include <chrono>
#include <climits>
#include <thread>

namespace QN {

namespace {

// JACK delivers what RtMidi was given at its next process cycle; a port closed before then drops
// it (a note-off lost there leaves a note sounding). Many cycles of the slowest period hosts use,
// with room for a loaded machine.
constexpr std::chrono::milliseconds kJackDeliveryWait(100);

} // namespace

struct MidiOutput::Impl {
    const RtMidiLibrary* rt = nullptr;
    RtMidiOutPtr output = nullptr;
    bool connected = false;
    bool sentSinceConnect = false;

    // Waits until what was sent on the port can have gone out.
    void AwaitDelivery()
    {
        if (sentSinceConnect && !ChosenApiIsAlsa())
            std::this_thread::sleep_for(kJackDeliveryWait);
        sentSinceConnect = false;
    }

    ~Impl()
    {
        if (connected)
            AwaitDelivery();
        if (output)
            rt->outFree(output);
    }
};

MidiOutput::MidiOutput() = default;

MidiOutput::~MidiOutput() = default;

bool MidiOutput::Create(const std::string& clientName)
{
    Close();
    const RtMidiLibrary* rt = RtMidiForPorts();
    if (!rt)
        return false;
    auto impl = std::make_unique<Impl>();
    impl->rt = rt;
    impl->output = rt->outCreate(ChosenRtMidiApi(), clientName.c_str());
    if (!impl->output->ok || impl->output->ptr == nullptr)
        return false;
    mImpl = std::move(impl);
    return true;
}

bool MidiOutput::Connect(const std::string& portName, const std::string& destination)
{
    if (!mImpl)
        return false;
    Disconnect();
    const RtMidiLibrary& rt = *mImpl->rt;
    RtMidiOutPtr output = mImpl->output;
    const bool alsa = ChosenApiIsAlsa();
    auto nameAt = [&](unsigned int i) {
        output->ok = true;
        const std::string name = MidiDisplayName(RtMidiPortName(rt, output, i), alsa);
        output->ok = true;  // a port that vanished since the count reads as no name
        return name;
    };
    // Ports are opened by their place in the list, which other clients change at any time: the
    // name is read again once the port is open, and the list walked again when it moved.
    constexpr int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        output->ok = true;
        const unsigned int count = rt.getPortCount(output);
        unsigned int i = 0;
        while (i < count && nameAt(i) != destination)
            ++i;
        if (i == count)
            break;  // not there
        rt.openPort(output, i, portName.c_str());
        const bool opened = output->ok;
        if (opened && nameAt(i) == destination) {
            mImpl->connected = true;
            return true;
        }
        rt.closePort(output);
    }
    output->ok = true;
    return false;
}

void MidiOutput::Disconnect()
{
    if (!mImpl || !mImpl->connected)
        return;
    mImpl->AwaitDelivery();
    mImpl->rt->closePort(mImpl->output);
    mImpl->output->ok = true;
    mImpl->connected = false;
}

bool MidiOutput::IsConnected() const
{
    return mImpl && mImpl->connected;
}

bool MidiOutput::Send(const uint8_t* bytes, size_t length)
{
    if (!IsConnected() || bytes == nullptr || length == 0 || length > INT_MAX)
        return false;
    mImpl->output->ok = true;
    mImpl->sentSinceConnect = true;
    return mImpl->rt->outSendMessage(mImpl->output, bytes, static_cast<int>(length)) == 0 && mImpl->output->ok;
}

void MidiOutput::Close()
{
    mImpl.reset();
}

} // namespace QN
