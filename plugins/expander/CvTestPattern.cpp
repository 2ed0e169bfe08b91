/*
 * Derives byte, channel and code from one running counter. The code ignores the counter's byte
 * bits, so the bytes of a message agree, and the mask wraps the ramp at its end.
 */
#include "plugins/expander/CvTestPattern.h"

#include "plugins/expander/CvCode.h"

namespace QndlTidelockExpander {

uint8_t DunnetTestPattern::Next(int signal) {
    const int32_t e = m_counter;
    const int channel = (e >> 1) & 3;
    int32_t code = 0;
    int32_t mask = 2047;
    switch (signal) {
    case 2: code = (e * 2) & ~0xF; break;
    // Channels run a quarter of the code range apart: at e = 0 to 7 the codes are 0, 1024, 2048
    // and 3072.
    case 3: code = ((channel * 1024) + (e & 0x7F8) * 2) & 0xFF0; break;
    default:
        code = e >> 3;
        mask = 0x7FFF;
        break;
    }
    m_counter = (e + 1) & mask;
    return (e & 1) == 0 ? DunnetByte1(code) : DunnetByte2(channel, code);
}

uint8_t FenrowTestPattern::Next(int signal) {
    const int32_t e = m_counter;
    const int channel = (e >> 2) & 7;
    const int k = e & 3;
    int32_t code = 0;
    int32_t mask = 0x1FFF;
    switch (signal) {
    case 2: code = (e >> 5) << 4; break;
    case 3: code = (((e >> 1) & 0xFF0) + channel * 512) & 0xFF0; break;
    default:
        code = e >> 5;
        mask = 0x1FFFF;
        break;
    }
    // A message has three bytes, so k = 3 is skipped: 0, 1, 2, 4, 5, 6, 8.
    m_counter = (e + (k == 2 ? 2 : 1)) & mask;
    return k == 0 ? FenrowByte1(code) : k == 1 ? FenrowByte2(code) : FenrowByte3(channel, code);
}

} // namespace QndlTidelockExpander
