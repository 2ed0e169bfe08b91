/*
 * Decodes PNG textures from memory, reads whole files under a size limit and writes PNG files,
 * using libpng. A libpng error jumps back to the setjmp in Decode or Encode, which then returns
 * false. Their callers own the libpng structures, buffers and file handle, so the clean-up runs
 * after success and failure alike.
 */
#include "QNgui/PngImage.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace QN {

namespace {

// The bytes the read callback may still hand to libpng.
struct ReadCursor {
    const uint8_t* data;
    size_t left;
};

void ReadFromCursor(png_structp png, png_bytep out, png_size_t count) {
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    // Checked before the copy, so a truncated file ends in an error and never in a read past the
    // buffer.
    if (cursor == nullptr || count > cursor->left) {
        png_error(png, "read beyond the end of the file");
        return;
    }
    std::memcpy(out, cursor->data, count);
    cursor->data += count;
    cursor->left -= count;
}

// Errors end decoding through longjmp back into Decode; warnings are ignored.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// v & (v - 1) clears the lowest set bit: 8 & 7 is 0, but 12 & 11 is 8. Zero would pass that test
// and is excluded separately.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// No object with a destructor lives in this frame: a longjmp from libpng lands in setjmp here.
bool Decode(png_structp png, png_infop info, ReadCursor* cursor, PngImage* image, png_bytep* rows) {
    // Must come before the first libpng call that can fail, because OnError jumps here.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, cursor, ReadFromCursor);
    png_set_user_limits(png, kMaxTextureSide, kMaxTextureSide);
    png_read_info(png, info);
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int channels = png_get_channels(png, info);
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || width > kMaxTextureSide || height > kMaxTextureSide ||
        depth != 8 || !(colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_RGB_ALPHA) ||
        (channels != 3 && channels != 4))
        return false;
    // Interlaced files need every pass; libpng does that when asked for the whole image at once.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below are spaced width x channels apart, so libpng's own row size has to
    // match or its writes would overlap or leave the buffer.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * channels)
        return false;
    image->width = width;
    image->height = height;
    image->channels = channels;
    // Sized before the row pointers are taken, since a later resize could move the pixels. The
    // largest image, 4096 x 4096 RGBA, takes 64 MiB.
    image->pixels.assign(static_cast<size_t>(width) * height * channels, 0);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = image->pixels.data() + static_cast<size_t>(y) * width * channels;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

} // namespace

bool DecodeTexturePng(const uint8_t* data, size_t size, PngImage& image) {
    image = PngImage{};
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    ReadCursor cursor{data, size};
    // Lives here because a longjmp out of Decode would skip its destructor there. One entry for
    // each row of the tallest accepted image is enough.
    std::vector<png_bytep> rows(kMaxTextureSide, nullptr);
    const bool ok = Decode(png, info, &cursor, &image, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    // An error can strike after some rows were decoded, so the partial image is dropped.
    if (!ok)
        image = PngImage{};
    return ok;
}

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes) {
    bytes.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    struct stat info {};
    // Asks about the open handle, not the path, so the check and the read concern the same file.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<unsigned long long>(info.st_size) > maxBytes) {
        std::fclose(file);
        return false;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    // A file that shrank after the size check yields only the bytes read. An empty file gives an
    // empty vector and true.
    bytes.resize(got);
    return true;
}

namespace {

bool Encode(png_structp png, png_infop info, FILE* file, uint32_t width, uint32_t height, int colourType, int bitDepth,
            const uint8_t* rows, size_t rowBytes, const png_color* palette, int paletteCount) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, paletteCount);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, rows + y * rowBytes);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool WritePng(const std::string& path, uint32_t width, uint32_t height, int colourType, int bitDepth,
              const std::vector<uint8_t>& rows, const std::vector<uint8_t>& palette) {
    // The row length is derived from the total: 40 bytes over 10 rows make 4 each. It must fit the
    // width, colour type and bit depth, because libpng takes a full row from each pointer.
    if (width == 0 || height == 0 || rows.size() % height != 0)
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Only whole triples count: 7 palette bytes give 2 colours.
    std::vector<png_color> colours(palette.size() / 3);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    const bool ok = info != nullptr && Encode(png, info, file, width, height, colourType, bitDepth, rows.data(),
                                              rows.size() / height, colours.data(), static_cast<int>(colours.size()));
    png_destroy_write_struct(&png, &info);
    // The file is closed first, whatever ok says. A failed close also makes the result false,
    // since buffered data may not have been written.
    return std::fclose(file) == 0 && ok;
}

} // namespace QN
