#pragma once
// A GLSL program of the renderers and the GVmanager (render thread, GL current): built when the
// GL offers vertex and fragment shaders, released at GL tear-down. The pass-through program
// (fixed-function position, first texture coordinate, fragment = texel of "tex") is written
// here once for every caller.
namespace QN {

class ShaderProgram {
public:
    ShaderProgram() = default;
    ~ShaderProgram() = default; // the GL objects go with Release on the render thread
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Whether the current GL offers both vertex and fragment shaders.
    static bool Available();
    // Builds from the two sources (replacing an earlier program); false, and no program, when
    // shaders are missing or do not compile or link.
    bool Build(const char* vertexSource, const char* fragmentSource);
    bool BuildPassThrough();
    // Detaches and deletes both shader objects and the program.
    void Release();

    bool Exists() const { return m_program != 0; }
    unsigned Program() const { return m_program; }
    // The location of a uniform, -1 when there is none.
    int Location(const char* name) const;
    void Use() const;
    static void Stop();

private:
    unsigned m_vertex = 0;
    unsigned m_fragment = 0;
    unsigned m_program = 0;
};

} // namespace QN
