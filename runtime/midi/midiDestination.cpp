/*
 * Joins port, assembler and list: the service's thread enters through the static Receive, the
 * assembler pushes finished packets into mPackets, and the audio thread takes them out.
 */
#include "runtime/midi/midiDestination.h"

#include "platform/MidiSystem.h"
#include "runtime/midi/DestinationNumber.h"
#include "runtime/midi/MidiUniqueIds.h"

midiDestination::midiDestination(const char* name) : mAssembler(mPackets), mUniqueId(QN::TakeNewMidiUniqueId()) {
    const std::string base = name != nullptr ? name : "";
    const int number = QN::NextDestinationNumber(QN::MidiDestinationNames(), base);
    mPortName = base + " " + std::to_string(number);
    // Opened last, since Receive may run from here on and needs the members above.
    mInput.Open(kClientName, mPortName, &midiDestination::Receive, this);
}

midiDestination::~midiDestination() { QN::ReleaseMidiUniqueId(mUniqueId); }

void midiDestination::SetUID(int uid) {
    if (uid == mUniqueId || !QN::TakeMidiUniqueId(uid))
        return;
    // Given back only after the new id is taken, so a refused uid costs nothing.
    QN::ReleaseMidiUniqueId(mUniqueId);
    mUniqueId = uid;
}

bool midiDestination::HasPacket() { return mPackets.HasPacket(); }

void midiDestination::GetPacket(std::vector<uint8_t>& bytes) { mPackets.GetPacket(bytes); }

void midiDestination::Receive(const uint8_t* bytes, size_t length, void* destination) {
    static_cast<midiDestination*>(destination)->mAssembler.Receive(bytes, length);
}
