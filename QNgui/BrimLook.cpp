#include "QNgui/BrimLook.h"

#include "QNgui/DrawQuad.h"
#include "QNgui/Font.h"
#include "QNgui/GL.h"
#include "QNgui/Manager.h"
#include "QNgui/StaticText.h"
#include "QNgui/UIElement.h"

namespace QN {
namespace BrimLook {

const Vec4 kIdle{0.3f, 0.3f, 0.3f, 0.4f};
const Vec4 kHover{0.8f, 0.4f, 0.1f, 0.3f};
const Vec4 kOn{1.0f, 0.5f, 0.5f, 0.9f};
const Vec4 kCaption{0.8f, 0.8f, 0.8f, 1.0f};

void Ease(Vec4& colour, const Vec4& target, float keep) {
    const float move = 1.0f - keep;
    colour.r = keep * colour.r + move * target.r;
    colour.g = keep * colour.g + move * target.g;
    colour.b = keep * colour.b + move * target.b;
    colour.a = keep * colour.a + move * target.a;
}

void DrawRect(const Bounds& box, const Vec4& colour) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(colour.r, colour.g, colour.b, colour.a);
    DrawQuad(box.minX, box.minY, box.maxX, box.maxY);
    glDisable(GL_BLEND);
}

int PlaceCaption(Manager* manager, const UIElement& element, const std::string& caption) {
    Font* font = manager->GetMainFont();
    if (font == nullptr)
        return -1;
    Bounds b;
    element.GetWorldBounds(b);
    const float w = font->GetStringWidth(caption.c_str());
    const float inverse = font->HasEngine() ? font->GetInverseScale() : 0.0f;
    const float lineHeight = font->LineHeight() * inverse;
    const float descender = font->Descender() * inverse;
    StaticText* batch = manager->GetMainText();
    const int index =
        batch->Add(caption, 0.5f * (b.minX + b.maxX - w), 0.5f * (b.minY + b.maxY - lineHeight) - descender, &kCaption);
    batch->SetVisible(index, element.IsVisible());
    return index;
}

void ShowCaption(Manager* manager, int index, bool visible) {
    if (index >= 0 && manager->GetMainFont() != nullptr)
        manager->GetMainText()->SetVisible(index, visible);
}

} // namespace BrimLook
} // namespace QN
