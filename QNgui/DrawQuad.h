#pragma once
// The toolkit's one immediate-mode quad: an axis-aligned rectangle in the current colour and
// projection (render thread, GL current).

namespace QN {

void DrawQuad(float x0, float y0, float x1, float y1);

} // namespace QN
