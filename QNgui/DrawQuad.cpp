/*
 * Sends the corners counter-clockwise from (x0, y0) when x1 and y1 are the larger values.
 */
#include "QNgui/DrawQuad.h"

#include "QNgui/GL.h"

namespace QN {

void DrawQuad(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

} // namespace QN
