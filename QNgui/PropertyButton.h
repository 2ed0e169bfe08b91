#pragma once
// A button that mirrors a one-byte custom property of the plug-in: momentary (writes 0 on the
// press and 1 on the release), toggle (writes the negation once per press) or indicator (only
// shows the property).
#include "QNgui/Button.h"

#include <atomic>
#include <cstdint>

namespace QN {

class PropertyButton : public Button {
public:
    enum Type : int { kMomentary = 0, kToggle = 1, kIndicator = 2 };

    PropertyButton(Manager* manager, const std::string& name, uint32_t propertyId, float x, float y, float width,
                   float height, int helpId, Type type);

    // Render thread, every frame: reads the property into the value.
    void Update() override;
    void MouseDown(const CGPoint& point, unsigned modifiers, int clicks) override;
    void MouseUp(const CGPoint& point, unsigned modifiers) override;

    uint8_t GetValue() const { return m_value.load(std::memory_order_relaxed); }
    uint32_t GetPropertyId() const { return m_propertyId; }
    Type GetType() const { return m_type; }

protected:
    void Write(uint8_t value);

    // The last byte read or written: render (Update) and main (presses) write, both read.
    std::atomic<uint8_t> m_value{0};
    Type m_type;
    uint32_t m_propertyId;
};

} // namespace QN
