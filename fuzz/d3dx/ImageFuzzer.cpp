// Image decoders on arbitrary bytes: decoding, then the filters and conversions the texture
// loader runs on whatever a decoder accepted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx/ImageDecoder.h"
#include "platform/d3dx/ImageFilter.h"

using namespace d3dximage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes are copied to a buffer of exactly their size, so a read past them is caught.
    std::vector<BYTE> bytes(data, data + size);
    Image img;
    std::string error;
    ReadImageInfo(bytes.data(), bytes.size(), img, error);
    if (!DecodeImage(bytes.data(), bytes.size(), img, error))
        return 0;
    if (img.argb.size() != (size_t)img.width * img.height)
        __builtin_trap();
    if ((size_t)img.width * img.height > 512 * 512)
        return 0;
    UINT w = img.width / 2 + 1, h = img.height / 2 + 1;
    std::vector<DWORD> out((size_t)w * h);
    DWORD filter = FILTER_NONE + (size % 5);
    Resample(img.argb.data(), img.width, img.height, out.data(), w, h,
        filter | (size & 1 ? FILTER_MIRROR_U : 0));
    std::vector<BYTE> blocks(LevelBytes(FMT_DXT5, w, h));
    EncodeBlocks(out.data(), w, h, FMT_DXT5, blocks.data());
    DecodeBlocks(blocks.data(), w, h, FMT_DXT5, out.data());
    Format target = TextureFormatFor(img);
    if (IsConvertible(target)) {
        std::vector<BYTE> row((size_t)w * BytesPerTexel(target));
        ConvertFromArgb(out.data(), w, target, row.data());
        ConvertToArgb(row.data(), w, target, out.data());
    }
    return 0;
}
