#include "runtime/au/StateIO.h"

#include <algorithm>

using namespace Steinberg;

namespace QN {

namespace {
// Bytes asked for per read call.
constexpr int32 kReadPiece = 4096;
// Bytes offered per write call; an IBStream call takes an int32 count.
constexpr uint64_t kWritePiece = uint64_t(1) << 20;
} // namespace

bool WriteStream(IBStream* stream, const char* data, uint64_t size) {
    if (!stream || (!data && size > 0))
        return false;
    uint64_t done = 0;
    while (done < size) {
        const int32 ask = static_cast<int32>(std::min(size - done, kWritePiece));
        int32 written = 0;
        const tresult result = stream->write(const_cast<char*>(data + done), ask, &written);
        if (result != kResultOk || written <= 0 || written > ask)
            return false;
        done += static_cast<uint64_t>(written);
    }
    return true;
}

bool ReadStream(IBStream* stream, std::vector<char>& out, uint64_t limit) {
    out.clear();
    if (!stream)
        return false;
    for (;;) {
        const size_t before = out.size();
        // Up to one byte beyond the limit, which tells an oversized state from one of exactly
        // limit bytes.
        const uint64_t room = limit + 1 - before;
        const int32 ask = static_cast<int32>(std::min<uint64_t>(room, kReadPiece));
        out.resize(before + static_cast<size_t>(ask));
        int32 got = 0;
        const tresult result = stream->read(out.data() + before, ask, &got);
        if (result != kResultOk || got <= 0 || got > ask) {
            out.resize(before);
            break;
        }
        out.resize(before + static_cast<size_t>(got));
        if (out.size() > limit) {
            out.clear();
            out.shrink_to_fit();
            return false;
        }
    }
    return true;
}

} // namespace QN
