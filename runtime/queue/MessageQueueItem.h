#pragma once
// One message on its way to the audio thread: a short MIDI message, a SysEx message or a command word.
#include <cstdint>
#include <cstring>
#include <vector>

namespace QN {

enum : int32_t {
    kMessageTypeMIDI = 1,
    kMessageTypeSysEx = 2,
    kMessageTypeCommand = 3,
};

class MessageQueueItem {
public:
    MessageQueueItem() = default;
    virtual ~MessageQueueItem() = default;

    // A command item keeps its word in the four bytes status, channel, data1, data2.
    uint32_t CommandWord() const {
        const uint8_t bytes[4] = {status, channel, data1, data2};
        uint32_t word;
        std::memcpy(&word, bytes, 4);
        return word;
    }
    void SetCommandWord(uint32_t word) {
        uint8_t bytes[4];
        std::memcpy(bytes, &word, 4);
        status = bytes[0];
        channel = bytes[1];
        data1 = bytes[2];
        data2 = bytes[3];
    }

    int32_t type = 0;
    uint8_t status = 0;  // MIDI status without its channel nibble (0x80 .. 0xE0)
    uint8_t channel = 0; // 0..15
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    std::vector<uint8_t> bytes; // the SysEx message of a SysEx item
    uint32_t sampleOffset = 0;  // samples from the start of the block
};

} // namespace QN
