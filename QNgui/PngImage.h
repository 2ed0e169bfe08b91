#pragma once
// PNG files for textures and for headless frame captures, through libpng. PNG files are outside
// input: decoding reads only from a bounded buffer and rejects sizes beyond the limits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QN {

// Largest texture side (pixels) and largest texture file (bytes) accepted.
constexpr uint32_t kMaxTextureSide = 4096;
constexpr size_t kMaxTextureFileBytes = 64u << 20;

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;            // 3 RGB or 4 RGBA
    std::vector<uint8_t> pixels; // rows top first, width x channels bytes each
};

// Decodes an image that a texture can use: both sides powers of two up to kMaxTextureSide, RGB
// or RGBA, 8 bits per channel (no transforms). False for anything else or a damaged file.
bool DecodeTexturePng(const uint8_t* data, size_t size, PngImage& image);

// Reads a whole file of at most maxBytes; false when it cannot be opened, is not a regular file
// or is larger.
bool ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes);

// Writes width x height pixels of the given libpng colour type (PNG_COLOR_TYPE_*) and bit depth;
// rows top first, packed as that type stores them (16-bit samples big-endian). palette: RGB
// triples for PNG_COLOR_TYPE_PALETTE. False when the file cannot be written.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, int colourType, int bitDepth,
              const std::vector<uint8_t>& rows, const std::vector<uint8_t>& palette = {});

} // namespace QN
