/*
 * Shows a parameter as right-aligned text and lets the user type a new number over it. Render
 * refreshes m_text from the parameter while m_editPosition is negative; from 0 up, the text
 * belongs to Keypress and the position is the index of the last typed character. Commit and
 * LostFocus end editing and reset m_lastShownValue so that the next Render formats the value
 * afresh. m_textMutex guards m_text between drawing and key handling.
 */
#include "QNgui/TextField.h"

#include "QNgui/DrawQuad.h"
#include "QNgui/Font.h"
#include "QNgui/GL.h"
#include "QNgui/Manager.h"
#include "QNgui/ValueFormat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace QN {

namespace {

// The cast matters because isalpha is undefined for negative char values other than EOF.
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

} // namespace

TextField::TextField(Manager* manager, int parameterIndex, float x, float y, float width, float height,
                     const char* format)
: Control(manager, parameterIndex), m_format(format != nullptr ? format : ""), m_cached(manager) {
    m_box = Bounds{x, y, 0.0f, x + width, y + height, 0.0f};
}

std::string TextField::GetText() const {
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_text;
}

void TextField::Render() const {
    Font* font = m_manager->GetTextFieldFont();
    if (font == nullptr)
        return;
    bool changed = false;
    const int editPosition = m_editPosition.load(std::memory_order_acquire);
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        if (editPosition < 0) {
            const float plain = m_param.GetValue();
            // Formatting and measuring are skipped while the value stays the same.
            if (plain != m_lastShownValue) {
                m_lastShownValue = plain;
                char display[kParameterTextSize];
                m_manager->FormatParamValue(m_param, display);
                const size_t length = std::min(std::strlen(display), sizeof(m_text) - 1);
                std::memcpy(m_text, display, length);
                m_text[length] = '\0';
                // Text that starts with a letter, such as "Off", is a name and is kept; other text
                // is replaced by the value in the field's own format, if it has one.
                if (!m_format.empty() && !IsLetter(m_text[0]))
                    FormatValue(m_text, sizeof(m_text), m_format, plain);
                changed = true;
            }
        } else if (editPosition != m_lastShownEditPosition) {
            changed = true;
        }
        m_lastShownEditPosition = editPosition;
        if (changed)
            m_textWidth = font->GetStringWidth(m_text);
    }
    DoRender();
}

void TextField::DoRender() const {
    Font* font = m_manager->GetTextFieldFont();
    glColor4f(m_backgroundColour.r, m_backgroundColour.g, m_backgroundColour.b, 1.0f);
    DrawQuad(m_box.minX, m_box.minY, m_box.maxX, m_box.maxY);
    if (m_manager->GetKeyboardFocusElement() == this) {
        const Vec4& outline = IsEditing() ? m_editingColour : m_focusColour;
        glColor4f(outline.r, outline.g, outline.b, 1.0f);
        // Drawn one unit inside the box, so a rim of the background colour remains around it.
        DrawQuad(m_box.minX + 1.0f, m_box.minY + 1.0f, m_box.maxX - 1.0f, m_box.maxY - 1.0f);
    }
    if (font == nullptr)
        return;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        // Copied so that the lock is not held during the GL calls.
        text = m_text;
    }
    glColor4f(m_textColour.r, m_textColour.g, m_textColour.b, 1.0f);
    // The right edge stays fixed: with maxX 100 and a text width of 30, the text starts at 69.
    m_cached.Update(font, text, m_box.maxX - 1.0f - m_textWidth, m_box.minY + 2.0f);
    m_cached.Draw(font);
}

void TextField::MouseDown(const CGPoint& point, unsigned modifiers, int clicks) {
    m_manager->SetFocusToWindow();
    Control::MouseDown(point, modifiers, clicks);
    m_manager->SetKeyboardFocusElement(this);
}

void TextField::Commit(float plain) {
    // Called before the lock is taken, so the parameter edit runs without m_textMutex held.
    EditPlainValue(plain);
    std::lock_guard<std::mutex> lock(m_textMutex);
    m_editPosition.store(-1, std::memory_order_release);
    m_lastShownValue = kReformat;
}

bool TextField::CommitText() {
    float value = 0.0f;
    bool read;
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        // A leading number is enough; text such as "Off" reads nothing, and the parameter and the
        // editing state stay as they are. The lock ends with this block because Commit takes the
        // same non-recursive mutex.
        read = std::sscanf(m_text, "%f", &value) == 1;
    }
    if (read)
        Commit(value);
    return read;
}

// One unit in the last decimal shown: "0.25" has two decimals and gives 0.01, while "3" or a name
// gives 1.
float TextField::Increment() const {
    std::lock_guard<std::mutex> lock(m_textMutex);
    const char* point = std::strrchr(m_text, '.');
    if (IsLetter(m_text[0]) || point == nullptr)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, -static_cast<double>(std::strlen(point + 1))));
}

bool TextField::Keypress(unsigned char character) {
    const int editPosition = m_editPosition.load(std::memory_order_acquire);
    const bool editing = editPosition >= 0;
    switch (character) {
    case 3:
    case 13: CommitText(); return true;
    case 8:
        if (editing) {
            std::lock_guard<std::mutex> lock(m_textMutex);
            // Cuts the last typed character: "123" at position 2 becomes "12" at position 1.
            m_text[editPosition] = '\0';
            m_editPosition.store(editPosition - 1, std::memory_order_release);
        }
        return true;
    case 28:
    case 29:
    case 30:
    case 31: {
        // The step is taken from the text as it stands, before the commit lets Render reformat it.
        // Committing first makes the step start from the number just typed: 0.25 goes to 0.24 or
        // 0.26.
        const float step = Increment();
        Keypress(13);
        const float plain = m_param.GetValue();
        Commit(character == 28 || character == 31 ? plain - step : plain + step);
        return true;
    }
    default: break;
    }
    const bool digit = character >= '0' && character <= '9';
    // False tells the caller that the key was not used.
    if (character != '-' && character != '.' && !digit)
        return false;
    std::lock_guard<std::mutex> lock(m_textMutex);
    // The first character replaces the displayed value instead of extending it.
    if (!editing) {
        m_text[0] = static_cast<char>(character);
        m_text[1] = '\0';
        m_editPosition.store(0, std::memory_order_release);
        return true;
    }
    const size_t length = std::strlen(m_text);
    // A minus sign is accepted only as the first character and a second point is refused, as is
    // input to a full buffer; the key still counts as handled.
    if (character == '-' || length >= kBufferSize - 1 || (character == '.' && std::strchr(m_text, '.') != nullptr))
        return true;
    m_text[length] = static_cast<char>(character);
    m_text[length + 1] = '\0';
    // The old length is the index of the new character: adding "5" to "12" gives position 2.
    m_editPosition.store(static_cast<int>(length), std::memory_order_release);
    return true;
}

// Drops uncommitted typing; the parameter is not touched.
void TextField::LostFocus() {
    std::lock_guard<std::mutex> lock(m_textMutex);
    m_editPosition.store(-1, std::memory_order_release);
    m_lastShownValue = kReformat;
}

} // namespace QN
