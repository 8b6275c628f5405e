#include <png.h>

#include <cstring>

#include "platform/d3dx/ImageDecoder.h"

namespace d3dximage {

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
    if (png.width == 0 || png.height == 0 || png.width > kMaxImageSide ||
        png.height > kMaxImageSide || (size_t)png.width * png.height > kMaxImageTexels) {
        error = "PNG: image is too large";
        png_image_free(&png);
        return false;
    }
    img.width = png.width;
    img.height = png.height;
    img.fileType = FILE_PNG;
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
    png.format = PNG_FORMAT_BGRA;
    img.argb.assign((size_t)png.width * png.height, 0);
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
