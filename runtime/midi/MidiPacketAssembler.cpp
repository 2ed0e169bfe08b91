#include "runtime/midi/MidiPacketAssembler.h"

#include <unistd.h>

namespace QN {

namespace {

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;
constexpr uint8_t kFirstRealTime = 0xF8;

void ReportTooLong() {
    // write(2) rather than stdio: it neither allocates nor takes stdio's lock on the service's
    // (possibly real-time) thread.
    static const char kText[] = "midiDestination: MIDI packet too long, dropped\n";
    ssize_t ignored = ::write(2, kText, sizeof(kText) - 1);
    (void)ignored;
}

} // namespace

MidiPacketAssembler::MidiPacketAssembler(MidiPacketList& packets) : mPackets(packets) {
    mSysEx.reserve(kMaxPacketBytes);
}

void MidiPacketAssembler::QueueSysEx() {
    if (!mSysExTooLong)
        mPackets.Push(mSysEx.data(), mSysEx.size());
    mSysEx.clear();
    mInSysEx = false;
    mSysExTooLong = false;
}

void MidiPacketAssembler::QueueRun(const uint8_t* bytes, size_t length) {
    if (length <= kMaxPacketBytes)
        mPackets.Push(bytes, length);
    else
        ReportTooLong();
}

void MidiPacketAssembler::Receive(const uint8_t* bytes, size_t length) {
    if (bytes == nullptr || length == 0) {
        // An empty packet outside a SysEx is passed on as it came; inside one it adds nothing.
        if (!mInSysEx)
            mPackets.Push(nullptr, 0);
        return;
    }
    size_t i = 0;
    while (i < length) {
        const uint8_t byte = bytes[i];
        if (!mInSysEx) {
            if (byte == kSysExStart) {
                mInSysEx = true;
                mSysEx.push_back(byte);
                ++i;
                continue;
            }
            // Short messages up to the next SysEx, as they came: one packet.
            size_t end = i;
            while (end < length && bytes[end] != kSysExStart)
                ++end;
            QueueRun(bytes + i, end - i);
            i = end;
            continue;
        }
        if (byte >= kFirstRealTime) {
            mPackets.Push(&byte, 1);
        } else if (byte == kSysExEnd || byte < 0x80) {
            if (!mSysExTooLong) {
                if (mSysEx.size() < kMaxPacketBytes) {
                    mSysEx.push_back(byte);
                } else {
                    mSysExTooLong = true;
                    ReportTooLong();
                }
            }
            if (byte == kSysExEnd)
                QueueSysEx();
        } else {
            // A status byte: the SysEx lost its end. Read this byte again outside it.
            mSysEx.clear();
            mInSysEx = false;
            mSysExTooLong = false;
            continue;
        }
        ++i;
    }
}

} // namespace QN
