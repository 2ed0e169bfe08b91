// The Manager's ownership, sizes, render thread, GL set-up and tear-down and the labels texture.
#include "QNgui/Manager.h"

#include "QNgui/Effect.h"
#include "QNgui/Font.h"
#include "QNgui/GL.h"
#include "QNgui/Group.h"
#include "QNgui/ManagerPlatformBridge.h"
#include "QNgui/StaticText.h"
#include "QNgui/Texture.h"
#include "QNgui/UIElement.h"
#include "TidelockVersion.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/au/QndlAuBase.h"

#include <algorithm>
#include <cstdio>

namespace QN {

std::atomic<bool> Manager::ms_enableEyeCandy{true};
std::atomic<bool> Manager::ms_enableConstantRedraw{true};
std::atomic<bool> Manager::ms_enableTooltip{false};
std::atomic<bool> Manager::ms_drawUIDs{false};
Vec4 Manager::m_bannerTextColour{0.5f, 0.5f, 0.5f, 1.0f};

namespace {

// The labels texture's size in texels.
constexpr int kLabelsWidth = 1024;
constexpr int kLabelsHeight = 512;

// The cast back from void* needs the context to be a QndlAuBase pointer, which is what the
// constructor stores beside these two callbacks.
void PluginBeginEdit(int32_t id, void* context) {
    static_cast<QndlAuBase*>(context)->beginEdit(static_cast<Steinberg::Vst::ParamID>(id));
}

void PluginEndEdit(int32_t id, void* context) {
    static_cast<QndlAuBase*>(context)->endEdit(static_cast<Steinberg::Vst::ParamID>(id));
}

// GLEW keeps its entry points in process-wide variables; render threads initialise one at a time.
bool InitialiseExtensions() {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    // Set before glewInit, so that GLEW looks up entry points even for extensions the driver does
    // not list.
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    // A GLEW built for EGL answers "no GLX display" on a GLX context; the core entry points are
    // still reachable through libGL then.
    return status == GLEW_OK || status == GLEW_ERROR_NO_GLX_DISPLAY;
}

// If one of these entry points is null, InitGL leaves m_framebuffer at 0 and the labels are drawn
// through the bridge's offscreen context instead.
bool HaveFramebufferObjects() {
    return glGenFramebuffers != nullptr && glBindFramebuffer != nullptr && glFramebufferTexture2D != nullptr &&
           glDeleteFramebuffers != nullptr;
}

} // namespace

Manager::Manager(QndlAuBase* plugin)
: m_plugin(plugin), m_nameText(this), m_valueText(this), m_unitText(this), m_helpCachedText(this), m_uidText(this),
  m_tooltipCachedText(this) {
    // These switches are static, so the preferences read for a new Manager also apply to those
    // already running.
    ms_enableEyeCandy.store(GetPrefInt(kPrefEnableEyeCandy, 1) != 0, std::memory_order_relaxed);
    ms_enableConstantRedraw.store(GetPrefInt(kPrefEnableConstantRedraw, 1) != 0, std::memory_order_relaxed);
    ms_enableTooltip.store(GetPrefInt(kPrefEnableFloatingTooltip, 0) != 0, std::memory_order_relaxed);

    int32_t count = 0;
    uint32_t size = sizeof(count);
    // A missing plug-in, a failed query, an answer of the wrong size or a negative count all end
    // as 0 parameters; GetDescriptor then answers its empty descriptor for every index.
    if (m_plugin == nullptr ||
        AudioUnitGetProperty(m_plugin, kParameterCountProperty, 0, 0, &count, &size) != kAudioNoError ||
        size != sizeof(count) || count < 0)
        count = 0;
    m_descriptors.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        m_descriptors.emplace_back(m_plugin, i);

    m_root = new Group(this);
    m_mainText = new StaticText(this, false);
    // This also hands over ownership: the destructor deletes the main text with the other effects.
    AddEffect(m_mainText);
    if (m_plugin != nullptr) {
        m_dataToGui = m_plugin->GetDataToGui();
        m_beginEdit = PluginBeginEdit;
        m_endEdit = PluginEndEdit;
        m_editContext = m_plugin;
    }
}

Manager::~Manager() {
    // The render thread has to end before anything is freed, because its loop and its closing
    // ShutdownGL use the textures, fonts, effects, shutdowner and bridge.
    DestroyRenderTask();
    m_descriptors.clear();
    for (UIElement* element : m_elements)
        delete element;
    for (Texture* texture : m_textures)
        delete texture;
    for (Effect* effect : m_effects)
        delete effect;
    for (Font* font : m_fonts)
        delete font;
    delete m_mainFont;
    delete m_labelFont;
    delete m_textFieldFont;
    m_shutdowner.reset();
    delete m_bridge;
}

void Manager::AddElement(UIElement* element) { m_elements.push_back(element); }

void Manager::AddTexture(Texture* texture) { m_textures.push_back(texture); }

// Not owned: ShutdownGL flushes these texts, but the destructor does not delete them.
void Manager::AddCachedText(CachedText* text) { m_cachedTexts.push_back(text); }

void Manager::AddEffect(Effect* effect) {
    if (effect != nullptr)
        m_effects.push_back(effect);
}

void Manager::AddFont(Font* font) {
    if (font != nullptr)
        m_fonts.push_back(font);
}

void Manager::SetFonts(Font* main, Font* label, Font* textField) {
    // The Manager takes the fonts over. One without an engine is deleted and leaves its slot null,
    // which the drawing code treats as having no such font.
    auto keep = [](Font* font) -> Font* {
        if (font != nullptr && !font->HasEngine()) {
            delete font;
            return nullptr;
        }
        return font;
    };
    m_mainFont = keep(main);
    m_labelFont = keep(label);
    m_textFieldFont = keep(textField);
}

const CAAUParameter& Manager::GetDescriptor(int index) const {
    // Shared and static, so the returned reference stays valid for an index out of range.
    static const CAAUParameter none;
    if (index < 0 || static_cast<size_t>(index) >= m_descriptors.size())
        return none;
    return m_descriptors[static_cast<size_t>(index)];
}

void Manager::SetBridge(ManagerPlatformBridge* bridge) {
    // The Manager owns its bridge; setting the same one again must not delete it.
    if (bridge != m_bridge)
        delete m_bridge;
    m_bridge = bridge;
}

void Manager::SetEditCallbacks(EditCallback begin, EditCallback end, void* context) {
    m_beginEdit = begin;
    m_endEdit = end;
    m_editContext = context;
}

void Manager::SetCaptureCallbacks(CaptureCallback begin, CaptureCallback end, void* context) {
    m_beginCapture = begin;
    m_endCapture = end;
    m_captureContext = context;
}

void Manager::SetWindowSize(int w, int h) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    m_windowWidth.store(w, std::memory_order_release);
    m_windowHeight.store(h, std::memory_order_release);
    // The design and backing sizes stay as the last GL set-up left them, and their ratio gives
    // pixels per design unit: a window widened to 1000 with design width 800 and backing width
    // 1600 has 1000 * 1600 / 800 = 2000 pixels. Multiplying first keeps the integer division from
    // dropping the fraction too early.
    m_pixelWidth.store(w * GetBackingWidth() / std::max(GetDesignWidth(), 1), std::memory_order_release);
    m_pixelHeight.store(h * GetBackingHeight() / std::max(GetDesignHeight(), 1), std::memory_order_release);
}

void Manager::ComputeGeometry(int w, int h) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    m_aspect = static_cast<float>(w) / static_cast<float>(h);
    // Scales design units to the 2 units that clip space spans: at a width of 800 the factor is
    // 0.0025, and 800 * 0.0025 = 2. RedrawLabels then shifts the result by -1.
    m_horizontalFactor = 2.0f / static_cast<float>(w);
    m_verticalFactor = 2.0f / static_cast<float>(h);
    m_fieldOfView = 65.0f;
    m_cameraDistance = 0.7848427f * static_cast<float>(h);
    m_viewCentreX = 0.5f * static_cast<float>(w);
    m_viewCentreY = 0.5f * static_cast<float>(h);
}

void Manager::CreateControl(float x, float y) {
    const int w = GetWindowWidth(), h = GetWindowHeight();
    // Design units are fixed here too, so that input before the first GL set-up is scaled
    // like input after it.
    m_designWidth.store(w, std::memory_order_release);
    m_designHeight.store(h, std::memory_order_release);
    ComputeGeometry(w, h);
    // The order is y, x, y + h, x + w. Each value is clamped first, because converting a float
    // outside the range of int16_t is undefined.
    m_frameRect[0] = static_cast<int16_t>(std::clamp(y, -32768.0f, 32767.0f));
    m_frameRect[1] = static_cast<int16_t>(std::clamp(x, -32768.0f, 32767.0f));
    m_frameRect[2] = static_cast<int16_t>(std::clamp(y + static_cast<float>(h), -32768.0f, 32767.0f));
    m_frameRect[3] = static_cast<int16_t>(std::clamp(x + static_cast<float>(w), -32768.0f, 32767.0f));
    m_hoverCentreX = m_viewCentreX;
    m_hoverCentreY = m_viewCentreY;
}

// ---------------------------------------------------------------------------------------------
// The render thread

void Manager::CreateRenderTask() {
    if (m_task.IsRunning()) {
        std::fputs("double call to CreateRenderTask()\n", stdout);
        std::fflush(stdout);
        return;
    }
    m_shutdowner.reset();
    // Made before the thread starts, since ShutdownGL reads m_shutdowner on that thread without a
    // lock.
    CreateRenderingShutdowner();
    if (!m_task.Start([this](EventFlags& flags) { RenderTaskMain(flags); })) {
        std::printf("MPCreateTask returned %d\n", -1);
        std::fflush(stdout);
    }
}

void Manager::DestroyRenderTask() {
    if (!m_task.IsRunning())
        return;
    m_task.Stop(kStopTimeoutMs, "DestroyRenderTask timeout on shutdown");
}

Manager::RenderingShutdowner* Manager::CreateRenderingShutdowner() {
    m_shutdowner = std::make_unique<RenderingShutdowner>();
    return m_shutdowner.get();
}

void Manager::RefreshRetinaStatus() {
    if (!m_task.IsRunning() || m_bridge == nullptr)
        return;
    // A size of 1 by 1 is passed in to learn the scale: at two pixels per point it comes back as 2
    // by 2. The event is raised only when that disagrees with the current set-up, and the render
    // thread then rebuilds its GL state.
    int w = 1, h = 1;
    m_bridge->UpdateSizesForRetina(w, h);
    if ((w > 1) != IsRetina())
        m_task.Set(kEventBackingScale);
}

void Manager::RenderTaskMain(EventFlags& flags) {
    InitGL();
    // Bits read but not yet acted on; quit is looked at between all steps.
    uint32_t bits = 0;
    // Each pass updates, draws, waits if no event is pending and then handles the events. Quit
    // leaves the loop from any of the checks, and the GL state is then torn down below on the same
    // thread that made it.
    for (;;) {
        Update();
        if ((bits |= flags.TryRead()) & kEventQuit)
            break;
        Draw();
        if ((bits |= flags.TryRead()) & kEventQuit)
            break;
        // Constant redraw limits the wait to one frame interval; without it the thread sleeps
        // until an event arrives. Bits already collected skip the wait, so that they are handled
        // at once.
        if (bits == 0)
            bits =
                ms_enableConstantRedraw.load(std::memory_order_relaxed) ? flags.Wait(kFrameIntervalMs) : flags.Wait();
        if (bits & kEventQuit)
            break;
        if ((bits & kEventResized) && m_bridge != nullptr)
            m_bridge->RenderTaskHandleResize();
        if ((bits |= flags.TryRead()) & kEventQuit)
            break;
        if (bits & kEventRedrawLabels)
            RedrawLabels();
        if ((bits |= flags.TryRead()) & kEventQuit)
            break;
        if (bits & kEventBackingScale) {
            // Textures, fonts and the labels texture are all prepared for one scale, so a change
            // of scale rebuilds everything.
            ShutdownGL();
            InitGL();
        }
        bits = 0;
    }
    ShutdownGL();
}

void Manager::LoadTextures() {
    for (Texture* texture : m_textures)
        if (!texture->m_excluded)
            texture->Load(IsRetina());
}

void Manager::UnloadTextures() {
    for (Texture* texture : m_textures)
        texture->Unload();
}

void Manager::FinalPositions() {
    for (UIElement* element : m_elements)
        element->FinalPosition();
}

void Manager::InitGL() {
    // A failure here does not return yet: the sizes and geometry below are still set, and only the
    // GL work is skipped.
    const bool ok = m_bridge != nullptr && m_bridge->InitGL();
    const int w = GetWindowWidth(), h = GetWindowHeight();
    m_designWidth.store(w, std::memory_order_release);
    m_designHeight.store(h, std::memory_order_release);
    int pw = w, ph = h;
    if (m_bridge != nullptr)
        m_bridge->UpdateSizesForRetina(pw, ph);
    pw = std::max(pw, 1);
    ph = std::max(ph, 1);
    m_pixelWidth.store(pw, std::memory_order_release);
    m_pixelHeight.store(ph, std::memory_order_release);
    m_backingWidth.store(pw, std::memory_order_release);
    m_backingHeight.store(ph, std::memory_order_release);
    // For an 800 wide window whose backing is 1600 wide this gives 2. The division relies on w not
    // being 0, which SetWindowSize ensures by raising sizes to at least 1.
    const int scale = std::max(pw / w, 1);
    m_retina.store(scale > 1, std::memory_order_release);
    // Drawing, hit testing and pointer scaling all follow the design size of this set-up.
    ComputeGeometry(w, h);

    // Without a usable context no GL call is made at all.
    m_glReady = ok && InitialiseExtensions();
    if (!m_glReady)
        return;
    m_bridge->RenderTaskHandleResize();
    glDisable(GL_MULTISAMPLE);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    // Textures and fonts are loaded before the elements are positioned and initialised, so those
    // steps can rely on them.
    LoadTextures();
    for (Font* font : {m_mainFont, m_labelFont, m_textFieldFont})
        if (font != nullptr)
            font->Preload(scale);
    for (Font* font : m_fonts)
        font->Preload(scale);
    FinalPositions();
    for (UIElement* element : m_elements)
        element->InitialiseRendering();
    for (Effect* effect : m_effects)
        effect->InitialiseRendering();
    InitialiseRendering();
    PlaceBannerText();
    m_bridge->PostInitGL();

    // The labels pass fills only the corner covered by the backing size: 800 by 400 at scale 2
    // uses 1600 by 800 of the 2048 by 1024 texels. A larger backing size would be cut off at the
    // texture's edge.
    const int textureWidth = IsRetina() ? 2 * kLabelsWidth : kLabelsWidth;
    const int textureHeight = IsRetina() ? 2 * kLabelsHeight : kLabelsHeight;
    glGenTextures(1, &m_labelsTexture);
    if (HaveFramebufferObjects()) {
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glBindTexture(GL_TEXTURE_2D, m_labelsTexture);
        // The null pointer only reserves storage; the RedrawLabels call at the end of this method
        // draws the contents.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureWidth, textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps, and without them the texture would be
        // incomplete and could not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_labelsTexture, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        m_bridge->InitGLOffscreen(pw, ph);
    }
    if (m_labelFont != nullptr)
        m_labelFont->Preload(scale);
    RedrawLabels();
}

void Manager::RedrawLabels() {
    if (!m_glReady)
        return;
    const int textureWidth = IsRetina() ? 2 * kLabelsWidth : kLabelsWidth;
    const int textureHeight = IsRetina() ? 2 * kLabelsHeight : kLabelsHeight;
    if (m_framebuffer != 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glViewport(0, 0, m_backingWidth.load(std::memory_order_acquire),
                   m_backingHeight.load(std::memory_order_acquire));
    } else {
        m_bridge->MakeOffscreenCurrent();
    }
    // Alpha is cleared to 0, so places that neither the background nor a label covers stay
    // transparent.
    glClearColor(m_clearColour.r, m_clearColour.g, m_clearColour.b, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Turns the picture over, so that the design's top edge lands in the texture's first row, at t
    // = 0. The offscreen path draws without this flip.
    if (m_framebuffer != 0)
        glScalef(1.0f, -1.0f, 1.0f);
    // The call made last acts on vertices first: scaling brings a coordinate to 0..2 and this
    // shift brings it to -1..1, so at width 800 x = 400 becomes 1 and then 0.
    glTranslatef(-1.0f, -1.0f, 0.0f);
    glScalef(m_horizontalFactor, m_verticalFactor, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    RenderBackground();
    if (m_labelFont != nullptr)
        for (UIElement* element : m_elements)
            if (element->IsVisible())
                element->DrawLabel(m_labelFont);
    if (m_framebuffer != 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
    } else {
        glFlush();
        // The labels texture belongs to the main context, so that context has to be current again
        // before the upload.
        m_bridge->MakeCurrent();
        const std::vector<uint8_t>& pixels = m_bridge->m_offscreenPixels;
        glBindTexture(GL_TEXTURE_2D, m_labelsTexture);
        // Uploading from a buffer that is too short would read past its end; a null pointer
        // allocates the texture without contents instead.
        const bool complete = pixels.size() >= static_cast<size_t>(textureWidth) * textureHeight * 4;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureWidth, textureHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     complete ? pixels.data() : nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Raised at the end, so a changed count means that another pass has been issued in full.
    m_labelsPasses.fetch_add(1, std::memory_order_acq_rel);
}

void Manager::ShutdownGL() {
    // GL objects are deleted only if set-up succeeded and the context can be made current. The
    // effects, shutdowner and cached texts are told in either case, so that they drop state tied
    // to the old context.
    const bool current = m_bridge != nullptr && m_bridge->MakeCurrent();
    if (m_glReady && current) {
        UnloadTextures();
        for (Font* font : {m_mainFont, m_labelFont, m_textFieldFont})
            if (font != nullptr)
                font->Unload();
        for (Font* font : m_fonts)
            font->Unload();
    }
    for (Effect* effect : m_effects)
        effect->ShutdownRendering();
    if (m_shutdowner != nullptr)
        m_shutdowner->ShutdownRendering();
    for (CachedText* text : m_cachedTexts)
        text->Flush();
    if (m_glReady && current) {
        if (m_labelsTexture != 0)
            glDeleteTextures(1, &m_labelsTexture);
        if (m_framebuffer != 0)
            glDeleteFramebuffers(1, &m_framebuffer);
    }
    // Cleared even when nothing could be deleted: names from the old context mean nothing in the
    // next, and a stale m_framebuffer would send RedrawLabels down the wrong path.
    m_labelsTexture = 0;
    m_framebuffer = 0;
    m_glReady = false;
    if (m_bridge != nullptr)
        m_bridge->ShutdownGL();
}

void Manager::PlaceBannerText() {
    if (m_mainFont == nullptr || m_bannerContentMode == 2)
        return;
    // Converts the descender from font pixels to design units. A descender of -4 at an inverse
    // scale of 0.5 puts the baseline 2 units above the banner's bottom edge, which leaves room for
    // letters that hang below it.
    const float inverse = m_mainFont->HasEngine() ? m_mainFont->GetInverseScale() : 0.0f;
    m_mainText->Add(BannerText(m_bannerContentMode), m_bannerTextX,
                    m_bannerBounds.minY - m_mainFont->Descender() * inverse, &m_bannerTextColour);
}

std::string Manager::BannerText(int contentMode) {
    if (contentMode == 2)
        return {};
    char text[64];
    // Mode 0 puts a prefix before the name and version, and other modes that get this far leave it
    // out. snprintf cuts the text to fit the buffer and always terminates it.
    std::snprintf(text, sizeof(text), "%stidelock %d.%d.%d", contentMode == 0 ? "quendel : " : "", kVersionMajor,
                  kVersionMinor, kVersionPatch);
    return text;
}

} // namespace QN
