#pragma once
// A render-pass object that draws batches of things after the element tree; the Manager owns
// every effect handed to it and calls these on its render thread.

namespace QN {

class Effect {
public:
    virtual ~Effect() = default;
    // Once per frame, after the element tree's Update, in the order the effects were added.
    virtual void Update() {}
    // 2D pass, after the element tree's Render and before RenderPass2.
    virtual void Render2d() = 0;
    virtual void Render3d() const {}
    // GL set-up, after every element's InitialiseRendering.
    virtual void InitialiseRendering() {}
    // GL tear-down.
    virtual void ShutdownRendering() {}
};

} // namespace QN
