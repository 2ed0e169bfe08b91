// One frame of the Manager (render thread): the 3D and 2D passes, the labels texture as the
// background, the banner with parameter and help texts, the hover light and the tooltip.
#include "QNgui/Manager.h"

#include "QNgui/DrawQuad.h"
#include "QNgui/Effect.h"
#include "QNgui/Font.h"
#include "QNgui/GL.h"
#include "QNgui/Group.h"
#include "QNgui/ManagerPlatformBridge.h"
#include "QNgui/StaticText.h"
#include "QNgui/UIElement.h"
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/au/QndlAuBase.h"
#include "runtime/registry/QndlInstanceTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace QN {

namespace {

// The angle is the full vertical field of view, so dividing by 360 instead of 180 gives half of it
// in radians. With the Manager's defaults (65 degrees, zNear 0.7848427) top is about 0.5, so the
// near plane is one unit high. glFrustum multiplies the current matrix, so the caller must have
// loaded the identity into the projection first.
void SetPerspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar) {
    const double top = zNear * std::tan(fieldOfViewDegrees * 3.14159265358979323846 / 360.0);
    const double right = top * aspect;
    glFrustum(-right, right, -top, top, zNear, zFar);
}

} // namespace

void Manager::Update() {
    m_root->Update();
    for (Effect* effect : m_effects)
        effect->Update();
}

// Without a current context the frame is dropped and not counted. With a context but GL not set
// up, nothing is drawn, yet the buffers are swapped and the frame counts.
void Manager::Draw() {
    if (m_bridge == nullptr || !m_bridge->MakeCurrent())
        return;
    if (m_glReady) {
        glViewport(0, 0, GetPixelWidth(), GetPixelHeight());
        // glClear obeys the depth mask, and the 2D part of the previous frame left it off; without
        // this line the old depth values would survive the clear.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        // The 3D pass gets depths 0.1 to 1 and the 2D pass 0 to 0.1, so 2D content is nearer than
        // the scene even for code that turns depth testing back on.
        glDepthRange(0.1, 1.0);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The near plane is also the distance the camera is moved back below, so the plane z = 0
        // lies exactly on it. Content must have z of 0 or less, since anything in front of that
        // plane is clipped.
        SetPerspective(m_fieldOfView, m_aspect, m_cameraDistance, 100.0f * m_cameraDistance);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(-m_viewCentreX, -m_viewCentreY, -m_cameraDistance);
        Draw3d();

        glDepthRange(0.0, 0.1);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Both matrices are the identity here because DrawLabelsQuad gives its corners directly in
        // clip space.
        DrawBackground();

        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Maps design units to clip space: the scale applies to a vertex first, then the shift.
        // With factor 2 and a design width of 1, x = 0 lands on -1 and x = 1 on 1. Keeping this in
        // the projection leaves the modelview in design units, which the light positions of Draw2d
        // rely on.
        glTranslatef(-1.0f, -1.0f, 0.0f);
        glScalef(m_horizontalFactor, m_verticalFactor, 1.0f);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        Draw2d();
    }
    m_bridge->SwapBuffers();
    m_frames.fetch_add(1, std::memory_order_acq_rel);
}

// Light and material state is set again each frame because Draw2d reuses GL_LIGHT0 and the
// specular material with other values.
void Manager::Draw3d() {
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1.0f};
    const GLfloat diffuse[] = {0.6f, 0.6f, 0.6f, 1.0f};
    const GLfloat specular[] = {0.3f, 0.3f, 0.3f, 1.0f};
    const GLfloat position[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat materialSpecular[] = {0.7f, 0.5f, 0.5f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    // GL transforms a light position by the modelview matrix current at this call, so the light
    // stays fixed relative to the scene and not to the camera.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 40.0f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, materialSpecular);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    for (const Effect* effect : m_effects)
        effect->Render3d();
}

void Manager::DrawBackground() {
    glDisable(GL_LIGHTING);
    glBindTexture(GL_TEXTURE_2D, m_labelsTexture);
    glEnable(GL_TEXTURE_2D);
    DrawLabelsQuad();
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Manager::DrawLabelsQuad() const {
    const float textureWidth = IsRetina() ? 2048.0f : 1024.0f;
    const float textureHeight = IsRetina() ? 1024.0f : 512.0f;
    // Only the used corner of the texture is shown. A backing of 800 x 400 gives s = 800/1024 and
    // t = 400/512, both 0.78125; a retina backing of 1600 x 800 gives the same values from the
    // doubled texture.
    const float s = static_cast<float>(GetBackingWidth()) / textureWidth;
    const float t = static_cast<float>(GetBackingHeight()) / textureHeight;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    // t runs downwards: the window's bottom edge takes t and its top edge takes 0, so the labels
    // texture must hold the top row of the picture at t = 0.
    glTexCoord2f(0.0f, t);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(s, t);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(s, 0.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
}

void Manager::Draw2d() {
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1.0f};
    const GLfloat diffuse0[] = {0.8f, 0.8f, 0.8f, 1.0f};
    const GLfloat specular0[] = {0.2f, 0.2f, 0.2f, 1.0f};
    // A fourth component of 0 makes this a directional light; the hover light below has 1 there
    // and so shines from a point 50 units in front of the elements.
    const GLfloat position0[] = {0.6f, 0.6f, 0.5f, 0.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular0);
    glLightfv(GL_LIGHT0, GL_POSITION, position0);

    // The hover light follows the hovered element's centre.
    if (const UIElement* hovered = GetHoveredElement()) {
        Bounds box;
        hovered->GetWorldBounds(box);
        m_hoverCentreX = 0.5f * (box.minX + box.maxX);
        m_hoverCentreY = 0.5f * (box.minY + box.maxY);
    }
    // The light covers a tenth of the remaining distance per frame: towards 100 from 0 it goes 10,
    // 19, 27.1. With nothing hovered the target stays at the last element's centre.
    m_hoverLight[0] = 0.9f * m_hoverLight[0] + 0.1f * m_hoverCentreX;
    m_hoverLight[1] = 0.9f * m_hoverLight[1] + 0.1f * m_hoverCentreY;
    const GLfloat diffuse1[] = {0.9f, 0.9f, 0.9f, 1.0f};
    const GLfloat specular1[] = {0.5f, 0.5f, 0.7f, 1.0f};
    const GLfloat materialSpecular[] = {0.5f, 0.5f, 0.5f, 1.0f};
    glEnable(GL_LIGHT1);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse1);
    glLightfv(GL_LIGHT1, GL_SPECULAR, specular1);
    glLightfv(GL_LIGHT1, GL_POSITION, m_hoverLight);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 40.0f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, materialSpecular);
    glEnable(GL_COLOR_MATERIAL);

    std::string tooltip;
    bool haveTooltip = false;
    float lineHeight = 0.0f, descender = 0.0f;
    // Read once, so that a change in the preferences during the frame cannot make the steps below
    // disagree.
    const bool tooltips = ms_enableTooltip.load(std::memory_order_relaxed);
    if (m_mainFont != nullptr) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(m_bannerColour.r, m_bannerColour.g, m_bannerColour.b, m_bannerColour.a);
        DrawQuad(m_bannerBounds.minX, m_bannerBounds.minY, m_bannerBounds.maxX, m_bannerBounds.maxY);
        glDisable(GL_BLEND);

        const float inverse = m_mainFont->HasEngine() ? m_mainFont->GetInverseScale() : 0.0f;
        lineHeight = m_mainFont->LineHeight() * inverse;
        descender = m_mainFont->Descender() * inverse;
        // Text is placed by its baseline, so a descender of -3 lifts it 3 units above the banner's
        // lower edge.
        const float textY = m_bannerBounds.minY - descender;
        float valueX = m_bannerValueX;
        if (valueX < 0.0f)
            valueX = m_bannerContentMode == 2 ? 25.0f : 0.5f * static_cast<float>(GetDesignWidth()) + 15.0f;
        glColor4f(m_bannerTextColour.r, m_bannerTextColour.g, m_bannerTextColour.b, m_bannerTextColour.a);
        // An open edit wins over the hovered parameter, so the banner keeps showing the dragged
        // value while the pointer crosses other controls.
        const int editing = GetEditingParam();
        const int id = editing >= 0 ? editing : GetMouseOverParam();
        // Ids share one number range: 0 and up are parameter indices, -1 means nothing, -2 and
        // below are help texts.
        if (id >= 0) {
            DrawParamValue(m_mainFont, id, valueX, textY, tooltips ? &tooltip : nullptr);
            haveTooltip = tooltips && !tooltip.empty();
        } else if (id <= -2) {
            // The map is searched only when the id changes. m_helpId starts at 0, which is no help
            // id, so the first one is looked up.
            if (id != m_helpId) {
                m_helpId = id;
                m_helpText = GetHelpString(id);
            }
            if (!m_helpText.empty()) {
                m_helpCachedText.Update(m_mainFont, m_helpText, valueX, textY);
                m_helpCachedText.Draw(m_mainFont);
                tooltip = m_helpText;
                haveTooltip = tooltips;
            }
        }
        // Unlock must follow only a successful Lock; the ids are copied out so that the tracker is
        // released before the drawing.
        if (ms_drawUIDs.load(std::memory_order_relaxed) && QndlInstanceTracker::Lock(m_plugin) != nullptr) {
            uint32_t luid = 0, guid = 0;
            QndlInstanceTracker::GetUIDs(m_plugin, luid, guid);
            QndlInstanceTracker::Unlock(m_plugin);
            char text[32];
            std::snprintf(text, sizeof(text), "%d (%d)", static_cast<int>(luid), static_cast<int>(guid));
            // The sample string fixes the left edge, so the text does not shift as the ids change.
            const float x = m_bannerBounds.maxX - m_mainFont->GetStringWidth("00 (00) ");
            m_uidText.Update(m_mainFont, text, x, textY);
            m_uidText.Draw(m_mainFont);
        }
    }

    // Elements are drawn over the banner, and the tooltip after them so that nothing in this pass
    // covers it.
    Render();

    // An empty text is passed on as well, because DrawTooltip needs those calls to fade the old
    // tooltip out.
    if (m_mainFont != nullptr && tooltips)
        DrawTooltip(haveTooltip ? tooltip : std::string(), lineHeight, descender);
}

void Manager::DrawTooltip(const std::string& text, float lineHeight, float descender) {
    float alpha = m_tooltipAlpha.load(std::memory_order_relaxed);
    const UIElement* over = GetMouseOverElement();
    if (!text.empty() && over != nullptr) {
        // Fades in towards 1 by 16 % of the rest per frame: 0.16, 0.29, 0.41.
        alpha = 0.84f * alpha + 0.16f;
        m_tooltipText = text.substr(0, 255);
        Bounds box;
        over->GetWorldBounds(box);
        const float w = m_mainFont->GetStringWidth(m_tooltipText.c_str());
        float x = (box.minX + box.maxX - w) / 2.0f;
        // The right limit is applied last and wins. With a design width of 400 and a 100 wide text
        // centred at 390, x goes from 340 to 295.
        x = std::max(x, 5.0f);
        x = std::min(x, static_cast<float>(GetDesignWidth()) - 5.0f - w);
        m_tooltipX = x;
        m_tooltipY = (box.minY + box.maxY) / 2.0f;
        m_tooltipWidth = w;
        m_tooltipHeight = lineHeight;
    } else {
        // Text and position are kept from the last visible tooltip while it fades. From 1 the
        // cut-off at 1/255 is reached after 48 frames.
        alpha *= 0.89f;
        if (alpha < 1.0f / 255.0f)
            alpha = 0.0f;
    }
    m_tooltipAlpha.store(alpha, std::memory_order_relaxed);
    if (alpha <= 0.0f)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.7f, 0.7f, 0.7f, alpha * 0.5f);
    DrawQuad(m_tooltipX - 5.0f, m_tooltipY, m_tooltipX + m_tooltipWidth + 5.0f, m_tooltipY + m_tooltipHeight);
    glDisable(GL_BLEND);
    glColor4f(0.8f, 0.8f, 0.8f, alpha * 0.9f);
    m_tooltipCachedText.Update(m_mainFont, m_tooltipText, m_tooltipX, m_tooltipY - descender);
    m_tooltipCachedText.Draw(m_mainFont);
}

void Manager::Render() {
    m_root->Render();
    // Effects must not write depth, whatever state the elements left behind.
    glDepthMask(GL_FALSE);
    for (Effect* effect : m_effects)
        effect->Render2d();
    if (m_secondPass)
        m_root->RenderPass2();
}

void Manager::DrawParamValue(Font* font, int index, float x, float y, std::string* tooltip) {
    const CAAUParameter& descriptor = GetDescriptor(index);
    // An index outside the table yields a descriptor without plug-in; the tooltip then stays empty
    // and Draw2d shows none.
    if (descriptor.mPlugin == nullptr || font == nullptr)
        return;
    const float nameWidth = font->GetStringWidth(descriptor.mName);
    // Names are right-aligned to x + 140 and values start at x + 150, so the gap stays put
    // whatever the name's length.
    m_nameText.Update(font, descriptor.mName, x + 140.0f - nameWidth, y);
    m_nameText.Draw(font);
    char value[kParameterTextSize] = {};
    FormatParamValue(descriptor, value);
    m_valueText.Update(font, value, x + 150.0f, y);
    m_valueText.Draw(font);
    char unit[kParameterTextSize] = {};
    m_plugin->getParameterLabel(static_cast<int>(descriptor.mParameterID), unit);
    // Bounds the string even if the plug-in fills the whole buffer.
    unit[kParameterTextSize - 1] = '\0';
    float next = x + 190.0f;
    if (unit[0] != '\0') {
        next = m_unitText.Update(font, unit, x + 190.0f, y) + 10.0f;
        m_unitText.Draw(font);
    }
    if (tooltip != nullptr) {
        *tooltip = std::string(descriptor.mName) + " " + value;
        if (unit[0] != '\0')
            *tooltip += std::string(" ") + unit;
    }
    ExtendParamValue(font, index, next, y, tooltip);
}

void Manager::FormatParamValue(const CAAUParameter& descriptor, char* text) const {
    // Clearing first means the caller gets an empty string when there is no plug-in. The buffer
    // must hold kParameterTextSize bytes.
    std::memset(text, 0, kParameterTextSize);
    if (descriptor.mPlugin == nullptr)
        return;
    descriptor.mPlugin->getParameterDisplay(static_cast<int>(descriptor.mParameterID), text, nullptr);
    text[kParameterTextSize - 1] = '\0';
}

void Manager::glScissor(float x, float y, float width, float height) {
    // Design units to pixels of the current drawable, widened outwards to whole pixels.
    const float sx = static_cast<float>(GetPixelWidth()) / static_cast<float>(std::max(GetDesignWidth(), 1));
    const float sy = static_cast<float>(GetPixelHeight()) / static_cast<float>(std::max(GetDesignHeight(), 1));
    // Converting a float outside the integer's range is undefined, so values are clamped first and
    // NaN or infinity becomes 0.
    auto pixel = [](float v) { return std::isfinite(v) ? static_cast<GLint>(std::clamp(v, -1e6f, 1e6f)) : 0; };
    const GLint x0 = pixel(std::floor(x * sx)), y0 = pixel(std::floor(y * sy));
    // At 2 pixels per unit, x = 10.25 with width 5.25 spans 20.5 to 31 and becomes pixels 20 to
    // 31.
    const GLint x1 = pixel(std::ceil((x + width) * sx)), y1 = pixel(std::ceil((y + height) * sy));
    // The test stays enabled on return, so the caller has to disable it after its clipped drawing.
    // A negative size would be a GL error, hence the lower limit of 0.
    glEnable(GL_SCISSOR_TEST);
    ::glScissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
}

// ---------------------------------------------------------------------------------------------
// Help texts and the banner

void Manager::SetHelpStrings(const char* const* list) {
    if (list == nullptr)
        return;
    // Ids follow list order: three strings get -2, -3 and -4. A second call overwrites from -2
    // again, and the list must end with a null pointer.
    int id = -2;
    for (const char* const* text = list; *text != nullptr; ++text, --id)
        m_helpStrings[id] = *text;
}

int Manager::AddHelpString(const std::string& text) {
    // Starting at -1 makes the first id of an empty map -2. A text already present returns its
    // existing id; otherwise the new id is one below the lowest, such as -5 after -4.
    int lowest = -1;
    for (const auto& entry : m_helpStrings) {
        if (entry.second == text)
            return entry.first;
        lowest = std::min(lowest, entry.first);
    }
    const int id = lowest - 1;
    m_helpStrings[id] = text;
    return id;
}

std::string Manager::GetHelpString(int id) const {
    const auto found = m_helpStrings.find(id);
    return found != m_helpStrings.end() ? found->second : std::string();
}

// Takes the width and the font's line height as they are now, so the window size and fonts must be
// set before. A window 800 wide gives a banner from 20 to 780.
void Manager::SetBannerY(float y) {
    float height = 5.0f;
    if (m_mainFont != nullptr)
        height = m_mainFont->HasEngine() ? m_mainFont->LineHeight() * m_mainFont->GetInverseScale() : 0.0f;
    m_bannerBounds.minX = 20.0f;
    m_bannerBounds.maxX = static_cast<float>(GetWindowWidth()) - 20.0f;
    m_bannerBounds.minY = y;
    m_bannerBounds.maxY = y + height;
    m_bannerBounds.minZ = m_bannerBounds.maxZ = 0.0f;
}

void Manager::SetBannerBounds(float x0, float y0, float x1, float y1) {
    m_bannerBounds = Bounds{x0, y0, 0.0f, x1, y1, 0.0f};
}

} // namespace QN
