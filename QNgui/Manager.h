#pragma once
// The heart of one editor window: owns every element, texture, effect, font and cached text of
// the window, keeps the plug-in's parameter descriptors, runs the window's render thread (GL
// set-up, assets, the labels texture, frames until the window closes), and turns mouse and key
// events into parameter edits with begin/perform/end gestures reaching the host.
//
// Threads: the main thread builds, handles input and destroys; the render thread draws. They
// talk through the render task's event bits; state both read is atomic (commented per member).
#include "QNgui/Geometry.h"
#include "QNgui/CachedText.h"
#include "platform/Task.h"
#include "runtime/au/CAAUParameter.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QndlAuBase;

namespace QN {

struct DataToGui;
class UIElement;
class ControlBase;
class Group;
class Texture;
class Effect;
class Font;
class StaticText;
class ManagerPlatformBridge;

class Manager {
public:
    // Bits of the render task's event.
    enum RenderTaskEvent : uint32_t {
        kEventQuit = 1,
        kEventNudge = 8,         // draw one frame
        kEventResized = 16,      // the window was resized
        kEventRedrawLabels = 32, // render the labels texture again
        kEventBackingScale = 64, // the backing scale changed: rebuild all GL state
    };
    // Largest window of a resize drag (points).
    static constexpr int kMaxWindowWidth = 1024;
    static constexpr int kMaxWindowHeight = 512;
    // Longest wait for the render thread's end (ms).
    static constexpr uint32_t kStopTimeoutMs = 1000;
    // Longest sleep between frames with constant redraw on (ms).
    static constexpr uint32_t kFrameIntervalMs = 33;

    // Releases a Manager subclass's own GL objects at tear-down, on the render thread.
    class RenderingShutdowner {
    public:
        virtual ~RenderingShutdowner() = default;
        virtual void ShutdownRendering() {}
    };

    using EditCallback = void (*)(int32_t parameterId, void* context);
    using CaptureCallback = void (*)(void* context);

    explicit Manager(QndlAuBase* plugin);
    virtual ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Render thread: the element tree's Update, then every effect's.
    virtual void Update();
    // Render thread: last step of asset set-up.
    virtual void InitialiseRendering() {}
    virtual RenderingShutdowner* CreateRenderingShutdowner();
    // Render thread: the labels texture over the window.
    virtual void DrawBackground();
    // Render thread: after the parameter's unit in the banner; tooltip (may be none) to append to.
    virtual void ExtendParamValue(Font* font, int index, float x, float y, std::string* tooltip) {}
    // Render thread: first drawing into the labels texture.
    virtual void RenderBackground() {}

    // Ownership (main thread, before the render thread runs; cached texts also on the render
    // thread). From these calls on the Manager deletes what it is given (cached texts excepted).
    void AddElement(UIElement* element);
    void AddTexture(Texture* texture);
    void AddCachedText(CachedText* text);
    void AddEffect(Effect* effect);
    void AddFont(Font* font);
    // Takes the three fonts; one without a glyph engine is deleted and stored as none.
    void SetFonts(Font* main, Font* label, Font* textField);

    Font* GetMainFont() const { return m_mainFont; }
    Font* GetLabelFont() const { return m_labelFont; }
    Font* GetTextFieldFont() const { return m_textFieldFont; }
    StaticText* GetMainText() const { return m_mainText; }
    Group* GetRoot() const { return m_root; }
    QndlAuBase* GetPlugin() const { return m_plugin; }
    const DataToGui* GetDataToGui() const { return m_dataToGui; }
    int GetParameterCount() const { return static_cast<int>(m_descriptors.size()); }
    // The descriptor of a parameter index; an empty descriptor (no plug-in) outside the table.
    const CAAUParameter& GetDescriptor(int index) const;
    const std::vector<UIElement*>& GetElements() const { return m_elements; }
    const std::vector<Texture*>& GetTextures() const { return m_textures; }

    // Links to the editor view, set before the render thread starts. The bridge is owned.
    void SetBridge(ManagerPlatformBridge* bridge);
    ManagerPlatformBridge* GetBridge() const { return m_bridge; }
    // Without callbacks the plug-in's own beginEdit / endEdit reach its component handler.
    void SetEditCallbacks(EditCallback begin, EditCallback end, void* context);
    void SetCaptureCallbacks(CaptureCallback begin, CaptureCallback end, void* context);

    // Sizes (points; a size below 1, such as 0 from a failing script, becomes 1).
    void SetWindowSize(int w, int h);
    void CreateControl(float x, float y);
    int GetWindowWidth() const { return m_windowWidth.load(std::memory_order_acquire); }
    int GetWindowHeight() const { return m_windowHeight.load(std::memory_order_acquire); }
    int GetDesignWidth() const { return m_designWidth.load(std::memory_order_acquire); }
    int GetDesignHeight() const { return m_designHeight.load(std::memory_order_acquire); }
    int GetBackingWidth() const { return m_backingWidth.load(std::memory_order_acquire); }
    int GetBackingHeight() const { return m_backingHeight.load(std::memory_order_acquire); }
    int GetPixelWidth() const { return m_pixelWidth.load(std::memory_order_acquire); }
    int GetPixelHeight() const { return m_pixelHeight.load(std::memory_order_acquire); }
    bool IsRetina() const { return m_retina.load(std::memory_order_acquire); }
    // {top y, left x, bottom y + h, right x + w} of the view.
    const int16_t* GetFrameRect() const { return m_frameRect; }
    float GetAspect() const { return m_aspect; }

    // Render thread start and stop (main thread).
    void CreateRenderTask();
    void DestroyRenderTask();
    bool RenderTaskRunning() const { return m_task.IsRunning(); }
    // Any thread.
    void NudgeGUI() { m_task.Set(kEventNudge); }
    void RequestRedrawLabels() { m_task.Set(kEventRedrawLabels); }
    void RefreshRetinaStatus();
    // Frames drawn and labels passes made so far (render thread counts; any thread reads).
    uint64_t FrameCount() const { return m_frames.load(std::memory_order_acquire); }
    uint64_t LabelsPassCount() const { return m_labelsPasses.load(std::memory_order_acquire); }

    // One frame (render thread).
    void Draw();
    void Draw3d();
    void Draw2d();
    void Render();
    void DrawParamValue(Font* font, int index, float x, float y, std::string* tooltip);

    // Input (main thread). Points are window points, origin bottom left.
    CGPoint ScaledMousePos(const CGPoint& point) const;
    void HandleMouseNoLoopDown(const CGPoint& point, unsigned modifiers, int clicks, bool unused = false);
    void HandleMouseNoLoopDragged(const CGPoint& point, unsigned modifiers);
    void HandleMouseNoLoopUp(const CGPoint& point, unsigned modifiers);
    void HandleMouseWheel(const CGPoint& point, float delta, unsigned modifiers);
    void HandleMouseMove(const CGPoint& point);
    bool HandleKeypress(unsigned char character);
    void HandleWindowFocusRelinquish();

    // Used by elements (main thread).
    void SetEditingParam(int id);
    void UnsetEditingParam(int id);
    int GetEditingParam() const { return m_editingParam.load(std::memory_order_acquire); }
    void SetMouseOverParam(int helpId, UIElement* element);
    void ClearMouseOverParam() { m_mouseOverParam.store(-1, std::memory_order_release); }
    int GetMouseOverParam() const { return m_mouseOverParam.load(std::memory_order_acquire); }
    UIElement* GetMouseOverElement() const { return m_mouseOverElement.load(std::memory_order_acquire); }
    void SetKeyboardFocusElement(UIElement* element);
    UIElement* GetKeyboardFocusElement() const { return m_focusElement; }
    void SetFocusToWindow();
    // The plug-in's display text of the parameter's current value; text holds 128 bytes.
    void FormatParamValue(const CAAUParameter& descriptor, char* text) const;
    // A value change outside a drag (press, toggle, drop-down, text field): performEdit inside
    // a gesture of its own unless one is already open on this parameter.
    void EditFromNormalised(ControlBase* control, const CAAUParameter& descriptor, float& n);
    // Clips drawing to a box in design units (left, bottom, width, height); render thread.
    void glScissor(float x, float y, float width, float height);
    UIElement* GetCapturedElement() const { return m_captured; }
    UIElement* GetHoveredElement() const { return m_hovered.load(std::memory_order_acquire); }
    bool IsResizing() const { return m_resizing; }

    // Help texts and the banner (layout, main thread, before drawing starts).
    void SetHelpStrings(const char* const* list);
    int AddHelpString(const std::string& text);
    std::string GetHelpString(int id) const;
    void SetBannerY(float y);
    void SetBannerBounds(float x0, float y0, float x1, float y1);
    const Bounds& GetBannerBounds() const { return m_bannerBounds; }
    // The banner string of a content mode ("" for mode 2).
    static std::string BannerText(int contentMode);
    // The last tooltip's fade (0..1) and its text; render thread writes, any thread reads.
    float GetTooltipAlpha() const { return m_tooltipAlpha.load(std::memory_order_acquire); }
    // The tooltip text's left x and width (design units); render thread, or tests that draw.
    float GetTooltipX() const { return m_tooltipX; }
    float GetTooltipWidth() const { return m_tooltipWidth; }

    Vec4 m_bannerColour{0.9f, 0.9f, 0.9f, 0.1f};
    int m_bannerContentMode = 0; // 0 with the maker prefix, 1 without, 2 no banner text
    float m_bannerTextX = 60.0f;
    float m_bannerValueX = -1.0f; // below 0: automatic
    Vec4 m_clearColour{0.0f, 0.0f, 0.0f, 1.0f};
    bool m_secondPass = false; // enables RenderPass2

    // The last touched parameter's texts: display, "/qndl/" long, compact and short paths.
    static void GetLastTouchedParamStrings(std::string& display, std::string& longPath, std::string& compactPath,
                                           std::string& shortPath);
    // The last touched parameter (published to the registry, read by MIDI learn); false when
    // none or no longer valid.
    static bool GetLastTouchedParam(QndlAuBase*& plugin, int32_t& parameter);

    // Process-wide settings: written by the main thread (constructors, preferences window),
    // read by every render thread.
    static std::atomic<bool> ms_enableEyeCandy;
    static std::atomic<bool> ms_enableConstantRedraw;
    static std::atomic<bool> ms_enableTooltip;
    static std::atomic<bool> ms_drawUIDs;
    static Vec4 m_bannerTextColour; // set by the layout before drawing starts

protected:
    void RenderTaskMain(EventFlags& flags);
    void InitGL();
    void ShutdownGL();
    void LoadTextures();
    void UnloadTextures();
    void FinalPositions();
    void RedrawLabels();
    // The labels texture's part that the backing shows, as one white quad over clip space.
    void DrawLabelsQuad() const;
    void PlaceBannerText();
    // Press on an element at a point already scaled into design units.
    void PressElement(const CGPoint& design, unsigned modifiers, int clicks);
    void DrawTooltip(const std::string& text, float lineHeight, float descender);
    // View geometry from a size in points (main: CreateControl; render: GL set-up).
    void ComputeGeometry(int w, int h);

    QndlAuBase* m_plugin;
    const DataToGui* m_dataToGui = nullptr;
    std::vector<UIElement*> m_elements;
    std::vector<Texture*> m_textures;
    std::vector<Effect*> m_effects;
    std::vector<Font*> m_fonts;
    std::vector<CachedText*> m_cachedTexts;
    Group* m_root = nullptr;
    Font* m_mainFont = nullptr;
    Font* m_labelFont = nullptr;
    Font* m_textFieldFont = nullptr;
    StaticText* m_mainText = nullptr;
    std::vector<CAAUParameter> m_descriptors;

    ManagerPlatformBridge* m_bridge = nullptr;
    EditCallback m_beginEdit = nullptr;
    EditCallback m_endEdit = nullptr;
    void* m_editContext = nullptr;
    CaptureCallback m_beginCapture = nullptr;
    CaptureCallback m_endCapture = nullptr;
    void* m_captureContext = nullptr;

    // Sizes: written by main (script, resize drag) and render (GL set-up), read by both.
    std::atomic<int> m_windowWidth{1}, m_windowHeight{1};
    std::atomic<int> m_designWidth{1}, m_designHeight{1};
    std::atomic<int> m_backingWidth{1}, m_backingHeight{1};
    std::atomic<int> m_pixelWidth{1}, m_pixelHeight{1};
    std::atomic<bool> m_retina{false};
    // View geometry: written by CreateControl (main, before the render thread runs).
    float m_aspect = 1.0f;
    float m_horizontalFactor = 2.0f;
    float m_verticalFactor = 2.0f;
    float m_fieldOfView = 65.0f;
    float m_cameraDistance = 0.7848427f;
    float m_viewCentreX = 0.5f;
    float m_viewCentreY = 0.5f;
    int16_t m_frameRect[4] = {};

    Task m_task; // started and stopped by main
    std::unique_ptr<RenderingShutdowner> m_shutdowner;
    bool m_glReady = false;                  // render thread: GL set up with a usable context
    unsigned m_labelsTexture = 0;            // render thread
    unsigned m_framebuffer = 0;              // render thread
    std::atomic<uint64_t> m_frames{0};       // render writes, any reads
    std::atomic<uint64_t> m_labelsPasses{0}; // render writes, any reads

    // Input state: main thread, except where noted.
    UIElement* m_captured = nullptr;
    unsigned m_captureModifiers = 0;
    bool m_resizing = false;
    double m_resizeStartX = 0;
    double m_resizeStartFromTop = 0;
    int m_resizeStartWidth = 0;
    int m_resizeStartHeight = 0;
    UIElement* m_focusElement = nullptr;
    std::map<UIElement*, Bounds> m_hoverMap;
    std::atomic<UIElement*> m_hovered{nullptr};          // main writes, render reads
    std::atomic<int> m_mouseOverParam{-1};               // main writes, render reads
    std::atomic<UIElement*> m_mouseOverElement{nullptr}; // main writes, render reads
    std::atomic<int> m_editingParam{-1};                 // main writes, render reads
    std::map<int, std::string> m_helpStrings;            // layout before drawing; render reads

    // Frame state: render thread.
    Bounds m_bannerBounds;
    float m_hoverLight[4] = {0.0f, 0.0f, 50.0f, 1.0f};
    float m_hoverCentreX = 0.0f;
    float m_hoverCentreY = 0.0f;
    std::atomic<float> m_tooltipAlpha{0.0f}; // render writes, tests read
    float m_tooltipX = 0, m_tooltipY = 0, m_tooltipWidth = 0, m_tooltipHeight = 0;
    std::string m_tooltipText;
    int m_helpId = 0; // the help id whose text m_helpText holds
    std::string m_helpText;
    CachedText m_nameText, m_valueText, m_unitText, m_helpCachedText, m_uidText, m_tooltipCachedText;
};

} // namespace QN
