/*
 * Reads the number at the end of listed port names and picks the next one: NextDestinationNumber
 * asks DestinationNumber about each entry, which tries NumberAfter on the whole text, then after
 * each colon until one fits.
 */
#include "runtime/midi/DestinationNumber.h"

#include <cstring>

namespace QN {

namespace {

constexpr size_t kMaxNameBytes = 99;
constexpr size_t kMaxDigits = 9;

// "<name> <digits>" exactly, in the first kMaxNameBytes of the port's name.
int NumberAfter(const char* text, size_t length, const std::string& name) {
    if (length > kMaxNameBytes)
        length = kMaxNameBytes;
    if (length < name.size() + 2 || std::memcmp(text, name.data(), name.size()) != 0 || text[name.size()] != ' ')
        return -1;
    const size_t first = name.size() + 1;
    const size_t digits = length - first;
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
    // overflow.
    if (digits > kMaxDigits)
        return -1;
    int number = 0;
    for (size_t i = first; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

} // namespace

int DestinationNumber(const std::string& listed, const std::string& name) {
    const size_t length = listed.size();
    const char* text = listed.data();
    int number = NumberAfter(text, length, name);
    for (size_t i = 0; number < 0 && i < length; ++i) {
        if (text[i] == ':')
            number = NumberAfter(text + i + 1, length - i - 1, name);
    }
    return number;
}

int NextDestinationNumber(const std::vector<std::string>& listed, const std::string& name) {
    // Entries read as -1 never exceed 0: numbers 1 and 3 give 4, no match gives 1.
    int largest = 0;
    for (const std::string& entry : listed) {
        const int number = DestinationNumber(entry, name);
        if (number > largest)
            largest = number;
    }
    return largest + 1;
}

} // namespace QN
