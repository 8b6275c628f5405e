/*
 * Decodes a PNG in memory into A8R8G8B8 texels, or reads just its size and format. DecodePng uses
 * libpng's simplified interface, which handles gamma itself. For 16-bit files it first tries
 * DecodeUntagged16, which opens the same bytes again with the full interface; if that finds a
 * gamma in the file, the simplified reader, still open, finishes the job. PngInput carries the
 * read position and the error text for the second reader.
 */
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/d3dx/ImageDecoder.h"

namespace d3dximage {

namespace {

// One object serves as both the read source and the error target of the reader. The message lives
// here so that it outlasts the png_struct, which is destroyed before the caller builds its error
// text.
struct PngInput {
    const BYTE* data;
    size_t size;
    size_t pos;
    char message[160];
};

// libpng expects exactly n bytes or an error. pos never exceeds size, so the subtraction cannot
// wrap, whereas pos + n could.
void ReadFromMemory(png_structp p, png_bytep out, png_size_t n)
{
    PngInput* in = (PngInput*)png_get_io_ptr(p);
    if (n > in->size - in->pos)
        png_error(p, "unexpected end of file");
    memcpy(out, in->data + in->pos, n);
    in->pos += n;
}

// libpng requires this handler not to return; the jump lands at the setjmp in DecodeUntagged16.
void OnError(png_structp p, png_const_charp message)
{
    PngInput* in = (PngInput*)png_get_error_ptr(p);
    snprintf(in->message, sizeof in->message, "%s", message ? message : "error");
    png_longjmp(p, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// A 16-bit image that names no gamma (no gAMA, sRGB or iCCP chunk) keeps its levels: each
// sample drops to its high byte, as common decoders do, instead of being taken as linear.
// Returns 1 when decoded into `out` (width * height BGRA texels), 0 when the file names a
// gamma, -1 on a damaged file.
int DecodeUntagged16(PngInput* in, BYTE* out, png_bytep* rows, png_uint_32 width,
                     png_uint_32 height)
{
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, in, OnError, OnWarning);
    if (!p)
        return -1;
    png_infop info = png_create_info_struct(p);
    if (!info) {
        png_destroy_read_struct(&p, nullptr, nullptr);
        return -1;
    }
    // Neither p nor info changes after this point, so both are still valid after a jump. The row
    // table belongs to the caller, so no destructor is skipped by the jump.
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_read_struct(&p, &info, nullptr);
        return -1;
    }
    png_set_read_fn(p, in, ReadFromMemory);
    png_read_info(p, info);
    // The 0 sends the caller back to the simplified reader, which applies the gamma. The size is
    // compared as well, since `out` and `rows` were allocated for the caller's width and height.
    if (png_get_valid(p, info, PNG_INFO_gAMA | PNG_INFO_sRGB | PNG_INFO_iCCP) ||
        png_get_image_width(p, info) != width || png_get_image_height(p, info) != height) {
        png_destroy_read_struct(&p, &info, nullptr);
        return 0;
    }
    // Together these turn what the file holds into four bytes B, G, R, A, which is an A8R8G8B8
    // DWORD on a little-endian machine. The filler supplies opaque alpha where the file has none.
    // They must be set before png_read_update_info, which works out the resulting row size.
    png_set_strip_16(p);
    png_set_expand(p);
    png_set_gray_to_rgb(p);
    png_set_bgr(p);
    png_set_add_alpha(p, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(p);
    png_read_update_info(p, info);
    // Guards the writes into `out`; png_error jumps to the setjmp above, so this ends in the -1
    // return.
    if (png_get_rowbytes(p, info) != (size_t)width * 4)
        png_error(p, "unexpected row size");
    for (png_uint_32 y = 0; y < height; y++)
        rows[y] = out + (size_t)y * width * 4;
    png_read_image(p, rows);
    // Reads on to the end of the file, so damage after the texels also counts as a failure.
    png_read_end(p, nullptr);
    png_destroy_read_struct(&p, &info, nullptr);
    return 1;
}

} // namespace

bool DecodePng(const BYTE* data, size_t size, Image& img, bool headerOnly, std::string& error)
{
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        error = std::string("PNG: ") + png.message;
        png_image_free(&png);
        return false;
    }
    // Tested before the allocation, because the sides come from the file; a zero side is refused
    // with the same message.
    if (png.width == 0 || png.height == 0 || png.width > kMaxImageSide ||
        png.height > kMaxImageSide || (size_t)png.width * png.height > kMaxImageTexels) {
        error = "PNG: image is too large";
        png_image_free(&png);
        return false;
    }
    img.width = png.width;
    img.height = png.height;
    img.fileType = FILE_PNG;
    // png.format describes the file only until it is overwritten with the output format further
    // down, so the flags are read here.
    bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    if (png.format & PNG_FORMAT_FLAG_COLORMAP) {
        img.fileFormat = FMT_P8;
        img.paletteHasAlpha = alpha;
    } else if (png.format & PNG_FORMAT_FLAG_COLOR) {
        img.fileFormat = alpha ? FMT_A8R8G8B8 : FMT_R8G8B8;
    } else {
        img.fileFormat = alpha ? FMT_A8L8 : FMT_L8;
    }
    if (headerOnly) {
        png_image_free(&png);
        return true;
    }
    img.argb.assign((size_t)png.width * png.height, 0);
    // The simplified reader reports 16-bit files as linear. The new PngInput starts at position 0
    // and leaves the state of `png` alone, so the fallback below still works after a result of 0.
    if (png.format & PNG_FORMAT_FLAG_LINEAR) {
        std::vector<png_bytep> rows(png.height);
        PngInput in = {data, size, 0, ""};
        int done = DecodeUntagged16(&in, (BYTE*)img.argb.data(), rows.data(), png.width,
                                    png.height);
        if (done < 0) {
            error = std::string("PNG: ") + in.message;
            png_image_free(&png);
            img.argb.clear();
            return false;
        }
        if (done > 0) {
            png_image_free(&png);
            return true;
        }
    }
    // Asking for this 8-bit format makes libpng convert palette, grey and linear data on its own.
    // As the output keeps alpha, no background colour is needed, hence the null argument.
    png.format = PNG_FORMAT_BGRA;
    if (!png_image_finish_read(
            &png, nullptr, img.argb.data(), (png_int_32)(png.width * 4), nullptr)) {
        error = std::string("PNG: ") + png.message;
        png_image_free(&png);
        img.argb.clear();
        return false;
    }
    png_image_free(&png);
    return true;
}

} // namespace d3dximage
