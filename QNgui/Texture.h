#pragma once
// A GL texture made from a PNG resource of a skin or of the plug-in bundle. Found on the main
// thread at construction, loaded and unloaded on the Manager's render thread.
#include <string>

namespace QN {

class Manager;

// The path of a resource in a bundle ("<bundle>/Contents/Resources/<name>"), kept only when the
// file opens for reading and the path fits in 256 bytes; empty otherwise.
std::string SearchBundle(const std::string& name, const std::string& bundle);

class Texture {
public:
    // skinBundle: a skin folder searched first, or empty. Registers with the Manager, which
    // owns the texture.
    Texture(Manager* manager, const std::string& name, const std::string& skinBundle = {});
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Render thread. Tries once until Unload; with retina, prefers the "_hi" variant.
    void Load(bool retina);
    // Render thread: deletes the GL texture; the next Load tries again.
    void Unload();
    // Binds to the 2D target (0 when not loaded).
    void Bind() const;

    const std::string& GetName() const { return m_name; }
    const std::string& GetPath() const { return m_path; }
    unsigned GetGLName() const { return m_glName; }
    bool IsLoaded() const { return m_loaded; }
    // Size in points: pixels, halved for the Retina variant.
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    // Skipped by the Manager's bulk loading; its owner loads it.
    bool m_excluded = false;

private:
    std::string m_name;
    std::string m_path;
    unsigned m_glName = 0;
    bool m_loaded = false;
    int m_width = 0;
    int m_height = 0;
};

} // namespace QN
