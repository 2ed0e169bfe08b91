#pragma once
// The suite's drop-down: a light box drawn once into the labels texture with the current item's
// name centred in dark text, and a grey translucent open list over everything while the mouse
// is held, the highlighted item in white.
#include "QNgui/DropDown.h"

class GVDropDown : public QN::DropDown {
public:
    // Turns the Manager's second pass on, where the open list is drawn.
    GVDropDown(QN::Manager* manager, int parameterIndex, float x, float y, float w, float h);

    void Render() const override;
    void RenderPass2() const override;
    void DrawLabel(QN::Font* labelFont) override;
};
