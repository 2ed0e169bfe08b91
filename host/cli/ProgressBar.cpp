/*
 * Redraws a single line on standard error when the whole percentage changes, and clears it on
 * erase() or destruction.
 */
#include "host/cli/ProgressBar.h"

#include <unistd.h>

#include <cstdio>

namespace TLHost::Cli {

ProgressBar::ProgressBar() : m_enabled(isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() { erase(); }

void ProgressBar::update(int64_t done, int64_t total) {
    if (!m_enabled || total <= 0)
        return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    const int width = 40;
    // Integer division rounds down: 33 percent fills 13 of the 40 cells.
    const int filled = percent * width / 100;
    char bar[width + 1];
    for (int i = 0; i < width; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    std::fprintf(stderr, "\rrendering [%s] %3d%%", bar, percent);
    std::fflush(stderr);
    m_drawn = true;
}

void ProgressBar::erase() {
    if (!m_drawn)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_drawn = false;
    // Lets the next update() draw again even at the percentage last shown.
    m_lastPercent = -1;
}

} // namespace TLHost::Cli
