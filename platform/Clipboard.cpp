#include "platform/Clipboard.h"

#include <atomic>
#include <mutex>

namespace QN {

namespace {

std::atomic<ClipboardWriter> gWriter{nullptr}; // written by the editor set-up, read by PutClipboardText
std::mutex gLock;                              // guards gText: main thread writes, any thread reads
std::u16string gText;                          // under gLock

} // namespace

void SetClipboardWriter(ClipboardWriter writer) { gWriter.store(writer, std::memory_order_release); }

bool PutClipboardText(const char16_t* units, size_t count) {
    if (!units)
        count = 0;
    if (const ClipboardWriter writer = gWriter.load(std::memory_order_acquire))
        return writer(units ? units : u"", count);
    std::lock_guard<std::mutex> lock(gLock);
    gText.assign(units ? units : u"", count);
    return true;
}

std::u16string ClipboardText() {
    std::lock_guard<std::mutex> lock(gLock);
    return gText;
}

} // namespace QN
