#include "platform/MidiVirtualInput.h"

#include "platform/MidiRtApi.h"

namespace QN {

struct MidiVirtualInput::Impl {
    const RtMidiLibrary* rt = nullptr;
    RtMidiInPtr input = nullptr;
    ReceiveProc proc = nullptr; // set before the port opens, read by the service's thread
    void* context = nullptr;    // as proc

    ~Impl()
    {
        // Freeing the client stops its thread before the procedure's data goes.
        if (input)
            rt->inFree(input);
    }

    static void Receive(double, const unsigned char* message, size_t size, void* data)
    {
        Impl* impl = static_cast<Impl*>(data);
        impl->proc(message, message != nullptr ? size : 0, impl->context);
    }
};

MidiVirtualInput::MidiVirtualInput() = default;

MidiVirtualInput::~MidiVirtualInput() = default;

bool MidiVirtualInput::Open(const std::string& clientName, const std::string& portName, ReceiveProc proc,
                            void* context)
{
    if (mImpl || proc == nullptr)
        return false;
    const RtMidiLibrary* rt = RtMidiForPorts();
    if (!rt)
        return false;
    auto impl = std::make_unique<Impl>();
    impl->rt = rt;
    impl->proc = proc;
    impl->context = context;
    // RtMidi's own queue is unused with a callback; keep it small.
    impl->input = rt->inCreate(ChosenRtMidiApi(), clientName.c_str(), 1);
    RtMidiInPtr input = impl->input;
    if (!input->ok || input->ptr == nullptr)
        return false;
    rt->inIgnoreTypes(input, false, false, false);
    rt->inSetCallback(input, &Impl::Receive, impl.get());
    if (!input->ok)
        return false;
    rt->openVirtualPort(input, portName.c_str());
    if (!input->ok)
        return false;
    mImpl = std::move(impl);
    return true;
}

} // namespace QN
