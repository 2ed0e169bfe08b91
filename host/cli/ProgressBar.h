#pragma once
// A one-line progress bar on standard error, drawn only when standard error is a terminal and
// erased again when done, so that any message after it stands on a line of its own.
#include <cstdint>

namespace TLHost::Cli {

class ProgressBar {
public:
    ProgressBar();  // enabled when isatty(STDERR_FILENO)
    ~ProgressBar(); // erases the bar
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(int64_t done, int64_t total);
    void erase();

private:
    bool m_enabled = false;
    bool m_drawn = false;
    int m_lastPercent = -1;
};

} // namespace TLHost::Cli
