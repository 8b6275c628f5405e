// Decoding of image files held in memory: BMP, TGA, PNG, JPEG and DDS.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/d3dx/ImageFormat.h"

namespace d3dximage {

// The numbers of D3DXIMAGE_FILEFORMAT.
enum FileType : DWORD {
    FILE_BMP = 0,
    FILE_JPG = 1,
    FILE_TGA = 2,
    FILE_PNG = 3,
    FILE_DDS = 4,
};

// Largest width or height accepted, and largest texel count, so that a header alone cannot
// make the loader allocate without bound.
constexpr UINT kMaxImageSide = 16384;
constexpr size_t kMaxImageTexels = (size_t)4096 * 4096;

struct Image {
    UINT width = 0;
    UINT height = 0;
    Format fileFormat = FMT_UNKNOWN; // the texel format the file stores
    FileType fileType = FILE_BMP;
    bool paletteHasAlpha = false; // a colour-mapped image whose palette carries alpha
    // Level 0 as A8R8G8B8, top row first, width * height texels.
    std::vector<DWORD> argb;
    // DDS only: every stored level in the file's own format, level 0 first.
    std::vector<std::vector<BYTE>> levels;
};

// Header only: size, format and type, no texels. False with a reason for anything that is not
// a whole, well-formed image of a supported kind.
bool ReadImageInfo(const void* data, size_t size, Image& info, std::string& error);
// The whole image.
bool DecodeImage(const void* data, size_t size, Image& image, std::string& error);

// The texture format that holds the file's texels without loss on our device: formats a
// texture cannot have are widened (R8G8B8 and palettes to X8R8G8B8, or to A8R8G8B8 when the
// palette carries alpha).
Format TextureFormatFor(const Image& image);

// Decoders by kind, used by DecodeImage; headerOnly stops after the size and format.
bool DecodeBmp(const BYTE* data, size_t size, Image& image, bool headerOnly, std::string& error);
bool DecodeTga(const BYTE* data, size_t size, Image& image, bool headerOnly, std::string& error);
bool DecodeDds(const BYTE* data, size_t size, Image& image, bool headerOnly, std::string& error);
bool DecodePng(const BYTE* data, size_t size, Image& image, bool headerOnly, std::string& error);
bool DecodeJpeg(const BYTE* data, size_t size, Image& image, bool headerOnly, std::string& error);

} // namespace d3dximage
