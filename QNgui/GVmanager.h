#pragma once
// The Manager every editor of the suite creates: an optional background texture drawn into the
// labels texture under everything else, and the labels texture drawn through a pass-through
// program when eye candy is on.
#include "QNgui/Manager.h"
#include "QNgui/ShaderProgram.h"

namespace QN {
class Texture;
}

class GVmanager : public QN::Manager {
public:
    // 0: repeat the texture over the window; 1: draw it once at its own size.
    enum Tiling : int { kTile = 0, kOnce = 1 };

    // Releases the program at GL tear-down, on the render thread.
    class GVRenderingShutdowner : public QN::Manager::RenderingShutdowner {
    public:
        explicit GVRenderingShutdowner(GVmanager* manager) : m_manager(manager) {}
        void ShutdownRendering() override;

    private:
        GVmanager* m_manager;
    };

    explicit GVmanager(QndlAuBase* plugin);
    // Stops the render thread while this part still exists: its last frame and its tear-down
    // (the shutdowner releasing the program) use it.
    ~GVmanager() override;

    void InitialiseRendering() override;
    RenderingShutdowner* CreateRenderingShutdowner() override;
    void DrawBackground() override;
    void RenderBackground() override;

    // Layout, before drawing starts: the texture (owned by the Manager like every texture) is
    // loaded when the background is first drawn, not by the bulk loading.
    void SetBackgroundTexture(QN::Texture* texture, Tiling tiling);
    QN::Texture* GetBackgroundTexture() const { return m_backgroundTexture; }
    Tiling GetTiling() const { return m_tiling; }
    bool HasProgram() const { return m_program.Exists(); }

private:
    QN::Texture* m_backgroundTexture = nullptr;
    Tiling m_tiling = kTile;
    QN::ShaderProgram m_program; // render thread
    int m_texLocation = -1;
};
