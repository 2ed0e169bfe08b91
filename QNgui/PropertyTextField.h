#pragma once
// Shows the text of a string property of the plug-in, centred in its box, follows the
// property's changes and opens the platform's text dialog when clicked.
#include "QNgui/ControlBase.h"

#include <atomic>
#include <cstdint>
#include <string>

class QndlAuBase;

namespace QN {

class PropertyTextField : public ControlBase {
public:
    // The colour of every property text field's text.
    static const Vec4 ms_textColour;
    // Longest property text shown (bytes); a longer property is not read.
    static constexpr uint32_t kMaxTextBytes = 4096;

    PropertyTextField(Manager* manager, uint32_t propertyId, const std::string& prompt, float x, float y, float width,
                      float height);
    // Removes exactly this field's listener registration.
    ~PropertyTextField() override;

    // Render thread: picks up a changed property, then fades the hover highlight.
    void Update() override;
    void Render() const override;
    void FinalPosition() override;
    void DrawLabel(Font* labelFont) override;
    void MouseDown(const CGPoint& point, unsigned modifiers, int clicks) override;
    void MouseEntered() override;
    void MouseExited() override;
    void SetVisible(bool visible) override;

    // The listener registered with the plug-in's property channel; runs on the writer's thread
    // (main, OSC or audio): it only marks the text as changed, for the render thread to read.
    void PropertyListener(QndlAuBase* plugin, uint32_t id, uint32_t scope, uint32_t element);
    static void PropertyListenerCB(void* userData, QndlAuBase* plugin, uint32_t id, uint32_t scope, uint32_t element);

    // Whether a click opens the text dialog (the layout's setEditable; main thread).
    void SetEditable(bool editable) { m_editable.store(editable, std::memory_order_relaxed); }
    bool IsEditable() const { return m_editable.load(std::memory_order_relaxed); }
    // Render thread (or a test driving the frames): the text on show.
    const std::string& GetText() const { return m_text; }
    int GetTextIndex() const { return m_textIndex.load(std::memory_order_acquire); }
    const Vec4& GetColour() const { return m_colour; }
    uint32_t GetPropertyId() const { return m_propertyId; }

private:
    // The property's text now, or false when it cannot be read.
    bool ReadProperty(std::string& text) const;
    // Render thread: the property's text into m_text and the text batch, centred again.
    void ShowProperty();
    // The text's place in the box (window design units) for the main font.
    void Centre(float& x, float& y) const;

    uint32_t m_propertyId;
    std::string m_prompt;
    std::string m_text; // render thread
    // Set by the listener (any thread), cleared by the render thread when it reads the property.
    std::atomic<bool> m_changed{false};
    // In the main text batch: written by render (FinalPosition), read by main (SetVisible).
    std::atomic<int> m_textIndex{-1};
    // Whether the listener is registered: render thread (FinalPosition) sets, the destructor reads.
    std::atomic<bool> m_listening{false};
    std::atomic<bool> m_editable{true};
    // The highlight's target is the hover colour while set: main writes, render reads.
    std::atomic<bool> m_hovered{false};
    mutable Vec4 m_colour{1.0f, 1.0f, 1.0f, 0.0f}; // render thread
};

} // namespace QN
