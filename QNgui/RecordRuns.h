#pragma once
// The renderers' batching: records drawn from one vertex array, consecutive visible records as
// one draw call, so n sprites with no hidden one between them cost one call (render thread).
#include "QNgui/GL.h"

#include <cstddef>

namespace QN {

// records: a container whose elements have IsVisible(); verticesPerRecord vertices each, drawn
// as mode. Answers the number of draw calls made.
template <typename Records>
int DrawVisibleRuns(const Records& records, GLenum mode, int verticesPerRecord) {
    int calls = 0;
    int runStart = -1;
    int index = 0;
    auto flush = [&](int end) {
        if (runStart < 0)
            return;
        glDrawArrays(mode, runStart * verticesPerRecord, (end - runStart) * verticesPerRecord);
        ++calls;
        runStart = -1;
    };
    for (const auto& record : records) {
        if (record.IsVisible()) {
            if (runStart < 0)
                runStart = index;
        } else {
            flush(index);
        }
        ++index;
    }
    flush(index);
    return calls;
}

} // namespace QN
