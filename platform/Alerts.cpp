#include "platform/Alerts.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace QN {

namespace {

std::atomic<AlertPresenter> gPresenter{nullptr}; // written by the editor set-up, read by alerts

// "<title>: <message>" as one write, so lines of two threads do not interleave. The message is
// copied as it is, never used as a format.
void PrintHeadless(const char* title, const char* message)
{
    std::string line(title);
    line += ": ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

bool Present(AlertKind kind, const char* title, const char* message)
{
    if (message == nullptr)
        message = "";
    if (const AlertPresenter presenter = gPresenter.load(std::memory_order_acquire))
        return presenter(kind, title, message);
    PrintHeadless(title, message);
    return false;
}

} // namespace

void SetAlertPresenter(AlertPresenter presenter)
{
    gPresenter.store(presenter, std::memory_order_release);
}

long StandardAlert(const char* title, const char* message)
{
    Present(AlertKind::Standard, title != nullptr ? title : "Error", message);
    return kAlertOK;
}

bool YesNoAlert(const char* title, const char* message)
{
    return Present(AlertKind::YesNo, title != nullptr ? title : "Question", message);
}

} // namespace QN
