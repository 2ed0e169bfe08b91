#pragma once
// The editors' property button, drawn like BrimButton: lit while its property byte is non-zero.
#include "QNgui/PropertyButton.h"

#include <atomic>

namespace QN {

class BrimPropertyButton : public PropertyButton {
public:
    BrimPropertyButton(Manager* manager, const std::string& caption, uint32_t propertyId, float x, float y, float w,
                       float h, int helpId, PropertyButton::Type type);

    void Update() override;
    void Render() const override;
    void FinalPosition() override;
    void SetVisible(bool visible) override;

    int GetCaptionIndex() const { return m_captionIndex.load(std::memory_order_acquire); }
    const Vec4& GetColour() const { return m_colour; }

protected:
    std::atomic<int> m_captionIndex{-1};     // render writes, main reads
    mutable Vec4 m_colour;                   // render thread
    std::atomic<const Vec4*> m_targetColour; // render writes (Update), render reads
};

} // namespace QN
