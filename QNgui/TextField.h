#pragma once
// A numeric entry bound to a parameter: shows the plug-in's text of the value (or a printf
// format of it), is typed into after a click and stepped with the arrow keys.
#include "QNgui/CachedText.h"
#include "QNgui/Control.h"

#include <mutex>
#include <string>

namespace QN {

class TextField : public Control {
public:
    // The text buffer's size: at most kBufferSize - 1 characters.
    static constexpr int kBufferSize = 32;
    // The last shown value that makes the next frame format the text again.
    static constexpr float kReformat = 1e30f;

    // format: a printf format for the shown value, or empty (or none) for the plug-in's text.
    TextField(Manager* manager, int parameterIndex, float x, float y, float width, float height,
              const char* format = nullptr);

    void Render() const override;
    void MouseDown(const CGPoint& point, unsigned modifiers, int clicks) override;
    bool Keypress(unsigned char character) override;
    void LostFocus() override;
    // The background, the focus outline and the text, from the state Render computed.
    virtual void DoRender() const;

    // The layout's colours (main thread, before drawing starts; alpha 1).
    void SetBackgroundColour(float r, float g, float b) { m_backgroundColour = {r, g, b, 1.0f}; }
    void SetActiveColour(float r, float g, float b) { m_focusColour = {r, g, b, 1.0f}; }
    void SetChangedColour(float r, float g, float b) { m_editingColour = {r, g, b, 1.0f}; }
    void SetTextColour(float r, float g, float b) { m_textColour = {r, g, b, 1.0f}; }

    bool IsEditing() const { return m_editPosition.load(std::memory_order_acquire) >= 0; }
    std::string GetText() const;
    const std::string& GetFormat() const { return m_format; }

    Vec4 m_backgroundColour{0.8f, 0.8f, 0.85f, 1.0f};
    Vec4 m_focusColour{0.8f, 1.0f, 0.8f, 1.0f};
    Vec4 m_editingColour{1.0f, 0.8f, 0.8f, 1.0f};
    Vec4 m_textColour{0.1f, 0.1f, 0.1f, 1.0f};

private:
    // Reads the text as a number and commits it; false when it is no number.
    bool CommitText();
    void Commit(float plain);
    // The step of the arrow keys for the text on show.
    float Increment() const;

    std::string m_format;
    // -1 showing the plug-in's value, else the index of the last typed character; main writes,
    // render reads.
    std::atomic<int> m_editPosition{-1};
    // Guards m_text and m_lastShownValue: main types and commits, render formats.
    mutable std::mutex m_textMutex;
    mutable char m_text[kBufferSize] = {};
    mutable float m_lastShownValue = kReformat;
    // Render thread only.
    mutable int m_lastShownEditPosition = -1;
    mutable float m_textWidth = 0.0f;
    mutable CachedText m_cached;
};

} // namespace QN
