/*
 * Keeps a button's value in step with one byte held by the plug-in. Update copies that byte into
 * m_value, while a press stores its new byte there before sending it, so the button need not wait
 * for the next Update.
 */
#include "QNgui/PropertyButton.h"

#include "QNgui/Manager.h"
#include "runtime/au/PropertyChannel.h"

namespace QN {

PropertyButton::PropertyButton(Manager* manager, const std::string& name, uint32_t propertyId, float x, float y,
                               float width, float height, int helpId, Type type)
: Button(manager, name, nullptr, nullptr, x, y, width, height, helpId), m_type(type), m_propertyId(propertyId) {}

void PropertyButton::Update() {
    uint8_t byte = 0;
    uint32_t size = sizeof(byte);
    // A failed read or a reply of another size keeps the last value.
    if (AudioUnitGetProperty(m_manager->GetPlugin(), m_propertyId, 0, 0, &byte, &size) == kAudioNoError &&
        size == sizeof(byte))
        m_value.store(byte, std::memory_order_relaxed);
}

void PropertyButton::Write(uint8_t value) {
    m_value.store(value, std::memory_order_relaxed);
    AudioUnitSetProperty(m_manager->GetPlugin(), m_propertyId, 0, 0, &value, sizeof(value));
}

void PropertyButton::MouseDown(const CGPoint& point, unsigned modifiers, int clicks) {
    // Reads afresh so that a toggle negates the plug-in's present byte: 5 becomes 0, and 0 becomes
    // 1.
    Update();
    if (m_type == kToggle)
        Write(GetValue() == 0 ? 1 : 0);
    else if (m_type == kMomentary)
        Write(0);
}

void PropertyButton::MouseUp(const CGPoint& point, unsigned modifiers) {
    if (m_type == kMomentary)
        Write(1);
}

} // namespace QN
