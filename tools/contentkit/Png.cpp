/*
 * Turns 32-bit ARGB pixels into an RGBA PNG held in memory, with libpng doing the compression.
 * Image::Png packs its float pixels into words and hands them to EncodePng, which reorders them
 * into bytes one row at a time. libpng passes its output to Append, which grows the result vector.
 */
#include <png.h>

#include "tools/contentkit/Image.h"

namespace content {

namespace {

void Append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = (std::vector<uint8_t>*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + length);
}

void Flush(png_structp) {}

} // namespace

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Also taken when png itself is null, which png_destroy_write_struct accepts.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    std::vector<uint8_t> row((size_t)width * 4);
    // libpng reports an error by jumping back here. The row buffer is built before this point
    // because a jump past a later vector would skip its destructor.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, Append, Flush);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // 0x80FF4020 becomes the bytes FF 40 20 80: alpha moves from the top of the word to
            // the end of the pixel.
            uint32_t p = argb[(size_t)y * (size_t)width + (size_t)x];
            row[(size_t)x * 4 + 0] = (uint8_t)(p >> 16);
            row[(size_t)x * 4 + 1] = (uint8_t)(p >> 8);
            row[(size_t)x * 4 + 2] = (uint8_t)p;
            row[(size_t)x * 4 + 3] = (uint8_t)(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> Image::Png() const
{
    std::vector<uint32_t> argb;
    argb.reserve(m_px.size());
    // Clamps to 0..1 and rounds to nearest: 0.5 gives 127.5 + 0.5, so 128.
    auto byte = [](float v) { return (uint32_t)(v < 0 ? 0 : v > 1 ? 255 : v * 255.0f + 0.5f); };
    for (const Rgba& p : m_px)
        argb.push_back(byte(p.a) << 24 | byte(p.r) << 16 | byte(p.g) << 8 | byte(p.b));
    return EncodePng(m_w, m_h, argb);
}

} // namespace content
