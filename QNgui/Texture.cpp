/*
 * Turns a named PNG resource into a GL texture. The constructor only finds the path, in the skin
 * folder first and then in the plug-in bundle, and registers with the Manager; no GL call is made
 * until Load decodes the file and uploads it. Unload keeps the path, so Load can start again from
 * it.
 */
#include "QNgui/Texture.h"

#include "QNgui/GL.h"
#include "QNgui/Manager.h"
#include "QNgui/PngImage.h"
#include "platform/BundlePath.h"

#include <cstdio>

namespace QN {

std::string SearchBundle(const std::string& name, const std::string& bundle) {
    if (name.empty() || bundle.empty())
        return {};
    const std::string path = bundle + "/Contents/Resources/" + name;
    if (path.size() >= 256)
        return {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    std::fclose(file);
    return path;
}

Texture::Texture(Manager* manager, const std::string& name, const std::string& skinBundle) : m_name(name) {
    if (!skinBundle.empty())
        m_path = SearchBundle(m_name, skinBundle);
    if (m_path.empty())
        m_path = SearchBundle(m_name, GetBundlePath());
    if (manager != nullptr)
        manager->AddTexture(this);
}

void Texture::Load(bool retina) {
    if (m_loaded)
        return;
    // Set before the work, so that a missing or broken file is tried once and not on each call.
    // After a failed load the GL name is still 0.
    m_loaded = true;
    if (m_path.empty())
        return;
    std::vector<uint8_t> bytes;
    bool isRetina = false;
    if (retina && m_path.size() > 4) {
        // The suffix goes before a four-character extension: knob.png becomes knob_hi.png. If that
        // file can't be read, the standard one is used.
        const std::string hi = m_path.substr(0, m_path.size() - 4) + "_hi" + m_path.substr(m_path.size() - 4);
        isRetina = ReadWholeFile(hi, kMaxTextureFileBytes, bytes);
    }
    if (!isRetina && !ReadWholeFile(m_path, kMaxTextureFileBytes, bytes))
        return;
    PngImage image;
    if (!DecodeTexturePng(bytes.data(), bytes.size(), image))
        return;
    const GLenum format = image.channels == 4 ? GL_RGBA : GL_RGB;
    glGenTextures(1, &m_glName);
    glBindTexture(GL_TEXTURE_2D, m_glName);
    // Rows are packed without padding: an RGB row 3 pixels wide takes 9 bytes, where GL's default
    // alignment of 4 would step 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, image.channels, static_cast<GLsizei>(image.width),
                 static_cast<GLsizei>(image.height), 0, format, GL_UNSIGNED_BYTE, image.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
    // A _hi image 512 pixels wide counts as 256 points, the width of its standard variant.
    m_width = static_cast<int>(isRetina ? image.width / 2 : image.width);
    m_height = static_cast<int>(isRetina ? image.height / 2 : image.height);
}

void Texture::Unload() {
    if (m_glName != 0)
        glDeleteTextures(1, &m_glName);
    m_glName = 0;
    m_loaded = false;
}

void Texture::Bind() const { glBindTexture(GL_TEXTURE_2D, m_glName); }

} // namespace QN
