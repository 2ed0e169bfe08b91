/*
 * Brackets a sprite draw in GL state: BeginSprites comes first, UseSprites selects program and
 * texture, and EndSprites clears it all after the draw, leaving blending, alpha test and texturing
 * off.
 */
#include "QNgui/RecordRenderer.h"

#include "QNgui/Texture.h"

#include <algorithm>

namespace QN {

float TextureWidth(const Texture* texture) {
    // The floor of 1 also covers a width of 0, so a caller can divide by the result.
    return static_cast<float>(std::max(texture != nullptr ? texture->GetWidth() : 0, 1));
}

float TextureHeight(const Texture* texture) {
    return static_cast<float>(std::max(texture != nullptr ? texture->GetHeight() : 0, 1));
}

void BeginSprites() {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void UseSprites(const ShaderProgram& program, bool use, const Texture& texture, int location) {
    if (use)
        program.Use();
    texture.Bind();
    glEnable(GL_TEXTURE_2D);
    // glUniform1i writes to the program in use, so Use has to come first.
    if (use)
        glUniform1i(location, 0);
}

void EndSprites(bool program) {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (program)
        ShaderProgram::Stop();
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
}

} // namespace QN
