#pragma once
// The one exception type of the test host: a one-line message naming what failed (a file, a
// symbol, a class, a parameter) and why.
#include <stdexcept>
#include <string>

namespace TLHost {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace TLHost
