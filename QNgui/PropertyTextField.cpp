/*
 * Shows a text property of the plug-in, centred in a box, and opens a dialog to edit it on a
 * click. FinalPosition places the text in the Manager's main batch and registers a listener. When
 * the property changes, the listener only raises m_changed; the next Update sees the flag and has
 * ShowProperty read, store and centre the new text. Hovering works the same way, through a flag
 * that Render turns into a fading highlight.
 */
#include "QNgui/PropertyTextField.h"

#include "QNgui/DrawQuad.h"
#include "QNgui/Font.h"
#include "QNgui/GL.h"
#include "QNgui/Manager.h"
#include "QNgui/ManagerPlatformBridge.h"
#include "QNgui/StaticText.h"
#include "runtime/au/PropertyChannel.h"

#include <cmath>
#include <vector>

namespace QN {

namespace {

const Vec4 kHoverColour{1.0f, 0.9f, 0.9f, 0.2f};
const Vec4 kIdleColour{1.0f, 1.0f, 1.0f, 0.0f};

} // namespace

const Vec4 PropertyTextField::ms_textColour{0.8f, 0.8f, 0.8f, 1.0f};

PropertyTextField::PropertyTextField(Manager* manager, uint32_t propertyId, const std::string& prompt, float x, float y,
                                     float width, float height)
: ControlBase(manager), m_propertyId(propertyId), m_prompt(prompt) {
    m_box = Bounds{x, y, 0.0f, x + width, y + height, 0.0f};
}

PropertyTextField::~PropertyTextField() {
    // The listener was registered with this object as its user data, so it must be removed before
    // the object goes. Without a FinalPosition there is nothing to remove.
    if (m_listening.load(std::memory_order_acquire) && m_manager != nullptr)
        AudioUnitRemovePropertyListenerExactly(m_manager->GetPlugin(), m_propertyId, PropertyListenerCB, this);
}

bool PropertyTextField::ReadProperty(std::string& text) const {
    QndlAuBase* plugin = m_manager != nullptr ? m_manager->GetPlugin() : nullptr;
    uint32_t size = 0;
    // The size is asked for first, to size the buffer, and anything above kMaxTextBytes is refused
    // before memory is taken for it.
    if (AudioUnitGetPropertyInfo(plugin, m_propertyId, 0, 0, &size, nullptr) != kAudioNoError || size > kMaxTextBytes)
        return false;
    // One byte more than the property, so that the text always ends.
    std::vector<char> buffer(size + 1, '\0');
    uint32_t read = size;
    if (size > 0 && AudioUnitGetProperty(plugin, m_propertyId, 0, 0, buffer.data(), &read) != kAudioNoError)
        return false;
    // The plug-in reports how much it wrote; the smaller of the two sizes keeps the text within
    // the buffer. The output is assigned only on success, so a failed read leaves the caller's
    // text as it was.
    text = PropertyString(buffer.data(), std::min(read, size));
    return true;
}

void PropertyTextField::Centre(float& x, float& y) const {
    Bounds b;
    GetWorldBounds(b);
    Font* font = m_manager->GetMainFont();
    x = 0.5f * (b.minX + b.maxX);
    y = 0.5f * (b.minY + b.maxY);
    if (font == nullptr || !font->HasEngine())
        return;
    const float inverse = font->GetInverseScale();
    // Half the free space goes on each side: a box from 100 to 300 with text 60 wide starts the
    // text at 170. Without a glyph engine there are no metrics, and the box centre itself is used.
    x = 0.5f * (b.minX + b.maxX - font->GetStringWidth(m_text.c_str()));
    y = 0.5f * (b.minY + b.maxY - font->LineHeight() * inverse) - font->Descender() * inverse;
}

void PropertyTextField::ShowProperty() {
    // Cleared before the read: a change that arrives during it raises the flag again and is picked
    // up by the next Update. Clearing it afterwards could lose that change.
    m_changed.store(false, std::memory_order_release);
    std::string text;
    if (!ReadProperty(text))
        return;
    m_text = text;
    const int index = GetTextIndex();
    if (index < 0 || m_manager->GetMainFont() == nullptr)
        return;
    float x, y;
    Centre(x, y);
    StaticText* batch = m_manager->GetMainText();
    // The new text and its position go in together, because a text of another width needs another
    // starting point.
    batch->Modify(index, m_text);
    batch->Modify(index, x, y);
}

void PropertyTextField::FinalPosition() {
    m_changed.store(false, std::memory_order_release);
    ReadProperty(m_text);
    if (m_manager->GetMainFont() != nullptr) {
        float x, y;
        Centre(x, y);
        StaticText* batch = m_manager->GetMainText();
        const int index = batch->Add(m_text, x, y, &ms_textColour);
        m_textIndex.store(index, std::memory_order_release);
        batch->SetVisible(index, IsVisible());
    }
    // Every GL set-up places the text again, but the listener is registered only once.
    if (!m_listening.exchange(true, std::memory_order_acq_rel))
        AudioUnitAddPropertyListener(m_manager->GetPlugin(), m_propertyId, PropertyListenerCB, this);
}

void PropertyTextField::PropertyListener(QndlAuBase* plugin, uint32_t id, uint32_t scope, uint32_t element) {
    if (m_manager == nullptr || id != m_propertyId)
        return;
    // The text is left alone here, so the caller of the listener never touches m_text or the
    // batch.
    m_changed.store(true, std::memory_order_release);
}

void PropertyTextField::PropertyListenerCB(void* userData, QndlAuBase* plugin, uint32_t id, uint32_t scope,
                                           uint32_t element) {
    if (userData != nullptr)
        static_cast<PropertyTextField*>(userData)->PropertyListener(plugin, id, scope, element);
}

void PropertyTextField::Update() {
    if (m_changed.load(std::memory_order_acquire))
        ShowProperty();
}

void PropertyTextField::Render() const {
    const Vec4& target = m_hovered.load(std::memory_order_relaxed) ? kHoverColour : kIdleColour;
    // Once the highlight has faded out and the pointer is away, there is nothing to draw. While
    // hovered, the target alpha of 0.2 keeps this test from returning.
    if (m_colour.a < 0.001f && target.a < 0.001f)
        return;
    FadeToward(m_colour, target);
    glEnable(GL_BLEND);
    // Additive blending lets the highlight only brighten what lies beneath; the usual blend
    // function is put back afterwards.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(m_colour.r, m_colour.g, m_colour.b, m_colour.a);
    DrawQuad(m_box.minX, m_box.minY, m_box.maxX, m_box.maxY);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
}

void PropertyTextField::DrawLabel(Font* labelFont) {
    Bounds b;
    GetWorldBounds(b);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.1f, 0.1f, 0.15f, 0.7f);
    DrawQuad(b.minX, b.minY, b.maxX, b.maxY);
    glDisable(GL_BLEND);
}

void PropertyTextField::MouseDown(const CGPoint& point, unsigned modifiers, int clicks) {
    if (!IsEditable() || m_manager->GetBridge() == nullptr)
        return;
    // The text now on the main thread; the render thread's copy may be a frame behind.
    std::string text;
    // If the read fails, the dialog opens with an empty text.
    ReadProperty(text);
    m_manager->GetBridge()->RunPropertyTextFieldDialog(m_propertyId, m_prompt, text);
}

void PropertyTextField::MouseEntered() { m_hovered.store(true, std::memory_order_relaxed); }

void PropertyTextField::MouseExited() { m_hovered.store(false, std::memory_order_relaxed); }

void PropertyTextField::SetVisible(bool visible) {
    // Before FinalPosition the index is -1 and only the control's own state changes; the text
    // takes that state over when it is added.
    const int index = GetTextIndex();
    if (index >= 0 && m_manager->GetMainFont() != nullptr)
        m_manager->GetMainText()->SetVisible(index, visible);
    ControlBase::SetVisible(visible);
}

} // namespace QN
