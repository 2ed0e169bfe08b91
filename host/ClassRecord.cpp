/*
 * Writes a class id as hexadecimal text, high nibble first: byte 0x3A becomes "3A".
 */
#include "host/ClassRecord.h"

namespace TLHost {

std::string ClassRecord::cidString() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(32);
    for (uint8_t byte : cid) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

} // namespace TLHost
