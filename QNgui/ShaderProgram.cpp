/*
 * Compiles a vertex and a fragment shader, links them into one program and holds the three GL
 * names, where 0 means none. Build starts from Release and ends either with a linked program or
 * with all names back at 0, so Exists tells whether Use has something to select. All of it needs
 * the GL context current.
 */
#include "QNgui/ShaderProgram.h"

#include "QNgui/GL.h"

namespace QN {

namespace {

const char* const kPassThroughVertex = R"(#version 110
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
)";

const char* const kPassThroughFragment = R"(#version 110
uniform sampler2D tex;
void main() {
    gl_FragColor = texture2D(tex, gl_TexCoord[0].st);
}
)";

GLuint Compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    if (shader == 0)
        return 0;
    // The null length array tells GL that the source ends at its terminating zero.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

bool ShaderProgram::Available() {
    // GLEW leaves an entry point null when the driver lacks it, so the pointers are tested before
    // the version or the two extensions.
    return glCreateShader != nullptr && glCreateProgram != nullptr && glShaderSource != nullptr &&
           glCompileShader != nullptr && glAttachShader != nullptr && glLinkProgram != nullptr &&
           glUseProgram != nullptr && glGetUniformLocation != nullptr && glUniform1i != nullptr &&
           glDetachShader != nullptr && glDeleteShader != nullptr && glDeleteProgram != nullptr &&
           (GLEW_VERSION_2_0 || (GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader));
}

bool ShaderProgram::Build(const char* vertexSource, const char* fragmentSource) {
    Release();
    if (!Available())
        return false;
    m_vertex = Compile(GL_VERTEX_SHADER, vertexSource);
    m_fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource);
    // If either shader failed, m_program stays 0 and control falls through to the Release below,
    // which deletes the one that did compile.
    if (m_vertex != 0 && m_fragment != 0)
        m_program = glCreateProgram();
    if (m_program != 0) {
        glAttachShader(m_program, m_vertex);
        glAttachShader(m_program, m_fragment);
        glLinkProgram(m_program);
        GLint ok = GL_FALSE;
        glGetProgramiv(m_program, GL_LINK_STATUS, &ok);
        if (ok == GL_TRUE)
            return true;
    }
    Release();
    return false;
}

bool ShaderProgram::BuildPassThrough() { return Build(kPassThroughVertex, kPassThroughFragment); }

// Copes with a half-built state, since zero names are skipped. Shaders are detached first because
// GL defers deleting a shader that is still attached.
void ShaderProgram::Release() {
    if (m_program != 0) {
        if (m_vertex != 0)
            glDetachShader(m_program, m_vertex);
        if (m_fragment != 0)
            glDetachShader(m_program, m_fragment);
    }
    if (m_vertex != 0)
        glDeleteShader(m_vertex);
    if (m_fragment != 0)
        glDeleteShader(m_fragment);
    if (m_program != 0)
        glDeleteProgram(m_program);
    // Zeroing the names makes a second Release harmless.
    m_vertex = m_fragment = m_program = 0;
}

int ShaderProgram::Location(const char* name) const {
    return m_program != 0 ? glGetUniformLocation(m_program, name) : -1;
}

void ShaderProgram::Use() const { glUseProgram(m_program); }

void ShaderProgram::Stop() {
    if (glUseProgram != nullptr)
        glUseProgram(0);
}

} // namespace QN
