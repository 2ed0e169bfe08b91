/*
 * Paints an optional background texture in RenderBackground and shows the finished labels texture
 * in DrawBackground. The latter uses the pass-through program when it was built and eye candy is
 * on, else fixed-function drawing. Without a background texture the first does nothing and the
 * second leaves the work to the base class.
 */
#include "QNgui/GVmanager.h"

#include "QNgui/GL.h"
#include "QNgui/Texture.h"

#include <memory>

GVmanager::GVmanager(QndlAuBase* plugin) : QN::Manager(plugin) {}

GVmanager::~GVmanager() { DestroyRenderTask(); }

void GVmanager::SetBackgroundTexture(QN::Texture* texture, Tiling tiling) {
    m_backgroundTexture = texture;
    m_tiling = tiling;
    if (texture != nullptr)
        texture->m_excluded = true;
}

void GVmanager::InitialiseRendering() {
    if (m_program.BuildPassThrough())
        m_texLocation = m_program.Location("tex");
}

QN::Manager::RenderingShutdowner* GVmanager::CreateRenderingShutdowner() {
    m_shutdowner = std::make_unique<GVRenderingShutdowner>(this);
    return m_shutdowner.get();
}

void GVmanager::GVRenderingShutdowner::ShutdownRendering() { m_manager->m_program.Release(); }

void GVmanager::RenderBackground() {
    if (m_backgroundTexture == nullptr)
        return;
    // Loading comes first, because the size and GL name read below depend on it.
    m_backgroundTexture->Load(IsRetina());
    const float textureWidth = static_cast<float>(m_backgroundTexture->GetWidth());
    const float textureHeight = static_cast<float>(m_backgroundTexture->GetHeight());
    // A texture that did not load draws nothing.
    if (m_backgroundTexture->GetGLName() == 0 || !(textureWidth > 0.0f) || !(textureHeight > 0.0f))
        return;
    m_backgroundTexture->Bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glEnable(GL_TEXTURE_2D);
    float w = textureWidth, h = textureHeight, s = 1.0f, t = 1.0f;
    if (m_tiling != kOnce) {
        // The pixel size taken as design units: the quad covers at least the window, and the
        // texture repeats every texture width and height.
        w = static_cast<float>(GetPixelWidth());
        h = static_cast<float>(GetPixelHeight());
        // Coordinates above 1 repeat the texture: a width of 1000 over a texture of 256 gives s =
        // 3.90625.
        s = w / textureWidth;
        t = h / textureHeight;
    }
    glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
    glBegin(GL_QUADS);
    // t runs downward, so the texture's first row lies at the top and whole tiles start in the top
    // left corner.
    glTexCoord2f(0.0f, t);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(s, t);
    glVertex2f(w, 0.0f);
    glTexCoord2f(s, 0.0f);
    glVertex2f(w, h);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, h);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GVmanager::DrawBackground() {
    if (m_backgroundTexture == nullptr) {
        QN::Manager::DrawBackground();
        return;
    }
    // Read once, so that Use and Stop stay paired if the setting changes during the draw.
    const bool program = m_program.Exists() && ms_enableEyeCandy.load(std::memory_order_relaxed);
    if (program)
        m_program.Use();
    glBindTexture(GL_TEXTURE_2D, m_labelsTexture);
    glEnable(GL_TEXTURE_2D);
    // The sampler reads texture unit 0 and can be set only while the program is in use; without
    // the program, lighting would change the colours.
    if (program)
        glUniform1i(m_texLocation, 0);
    else
        glDisable(GL_LIGHTING);
    DrawLabelsQuad();
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (program)
        QN::ShaderProgram::Stop();
}
