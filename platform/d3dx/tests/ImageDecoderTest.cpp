/*
 * Decodes small pictures built in memory and checks the texels, size, format and error text that
 * come back. The helpers turn one 3 x 2 reference picture, or a flat colour, into file bytes,
 * using libpng, libjpeg or the shared fixtures. DecodeCases pairs such files with their expected
 * results, and the table serves two tests: one decodes each file whole, the other cuts it at every
 * length. DamageCases starts from good files, spoils one property in each, and names a piece of
 * the error text it must cause. The remaining tests cover JPEG, 16-bit PNG and DDS, which need
 * tolerances or hand-made blocks.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/d3dx/ImageDecoder.h"
#include "platform/d3dx/tests/ImageFixtures.h"

using namespace d3dximage;
using namespace fixtures;

namespace {

// The reference picture, 3 x 2, top row first.
const DWORD kPicture[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF844208};
const std::vector<DWORD> kPictureVec(kPicture, kPicture + 6);
// The colours of kPicture in the same order but with a zero top byte. A file that stores Index(x,
// y) as its texel value therefore decodes to kPicture, provided the decoder makes palette entries
// opaque.
const std::vector<DWORD> kPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x844208};

// Row-major position in the reference picture. The width 3 is fixed here, so the callbacks built
// on it suit only pictures three texels wide. For example, x = 2, y = 1 gives 5, the last texel.
DWORD Index(UINT x, UINT y)
{
    return y * 3 + x;
}

DWORD Rgb24(UINT x, UINT y)
{
    return kPicture[Index(x, y)] & 0xFFFFFF;
}

// The picture in 5:5:5; 0x84, 0x42, 0x08 are exact there.
DWORD Rgb555(UINT x, UINT y)
{
    // The last texel shows why the round trip is exact: widening five bits by repeating the top
    // ones turns 16 into 128 + 4 = 0x84, 8 into 64 + 2 = 0x42 and 1 into 0x08.
    static const DWORD v[6] = {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x0000, (16 << 10) | (8 << 5) | 1};
    return v[Index(x, y)];
}

// One good file and what it must decode to. The texels are listed top row first and left to right
// as 0xAARRGGBB, whatever order the file stores them in, and format is the layout of the file, not
// of the decoded texels.
struct DecodeCase {
    const char* name;
    std::vector<BYTE> file;
    Format format;
    FileType type;
    std::vector<DWORD> texels;
};

// Writes a PNG through libpng's simplified API. The layout of pixels must match format, with rows
// packed tightly since the row stride is passed as 0. A colour-mapped format also needs colormap
// and its entry count; other formats leave both at their defaults.
std::vector<BYTE> MakePng(UINT w, UINT h, png_uint_32 format, const std::vector<BYTE>& pixels,
    const std::vector<BYTE>& colormap = {}, int colormapEntries = 0)
{
    png_image png;
    memset(&png, 0, sizeof png);
    // libpng refuses a png_image whose version is not set, so this has to follow the memset and
    // come before the first write call.
    png.version = PNG_IMAGE_VERSION;
    png.width = w;
    png.height = h;
    png.format = format;
    png.colormap_entries = (png_uint_32)colormapEntries;
    png_alloc_size_t size = 0;
    // With a null buffer libpng writes nothing and only reports the size needed, which the second
    // call then receives as the capacity of its buffer.
    EXPECT_TRUE(png_image_write_to_memory(
        &png, nullptr, &size, 0, pixels.data(), 0, colormap.empty() ? nullptr : colormap.data()));
    std::vector<BYTE> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0,
        colormap.empty() ? nullptr : colormap.data()));
    // The second call stores the number of bytes really written in size, so the vector is cut to
    // it and carries no trailing zeros that could hide a truncation.
    out.resize(size);
    return out;
}

// Grey, RGB or CMYK (with the Adobe marker libjpeg writes for CMYK: inks stored inverted, as
// image editors read them) of one colour.
std::vector<BYTE> MakeJpeg(UINT w, UINT h, int components, const BYTE* colour)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which can already report
    // errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = components;
    // The input colour space has to be known before jpeg_set_defaults, which derives the colour
    // space of the file and its component settings from it.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<BYTE> row(w * components);
    for (UINT x = 0; x < w; x++)
        for (int c = 0; c < components; c++)
            row[x * components + c] = colour[c];
    // libjpeg advances next_scanline itself as rows are accepted. The picture has one colour, so
    // the same row buffer is handed over h times.
    while (info.next_scanline < h) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer and size are final only after jpeg_finish_compress has flushed the output, hence
    // the copy at this point.
    std::vector<BYTE> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocates its buffer with malloc and leaves it to the caller; destroying the
    // compressor does not release it.
    free(buffer);
    return out;
}

// A 16-bit PNG written without any gamma chunk: grey, or RGB when `rgb`, samples row by row.
std::vector<BYTE> Png16Untagged(UINT w, UINT h, bool rgb, const std::vector<uint16_t>& samples)
{
    std::vector<BYTE> out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // libpng reports an error by jumping back to this point, where setjmp then returns nonzero.
    // The test is marked as failed and the empty vector makes the decode that follows fail too.
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        ADD_FAILURE() << "png write failed";
        return {};
    }
    // Output goes through a callback that appends to out, which libpng carries as its opaque io
    // pointer. No flush function is needed for memory.
    png_set_write_fn(
        p, &out,
        [](png_structp s, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<BYTE>*>(png_get_io_ptr(s));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(p, info, w, h, 16, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    size_t perRow = (size_t)w * (rgb ? 3 : 1);
    std::vector<BYTE> row(perRow * 2);
    for (UINT y = 0; y < h; y++) {
        for (size_t i = 0; i < perRow; i++) {
            uint16_t v = samples[y * perRow + i];
            // PNG stores 16-bit samples with the high byte first, so the bytes are split by hand
            // and the result does not depend on the host's byte order. The sample 0x4080 becomes
            // 0x40, 0x80.
            row[2 * i] = (BYTE)(v >> 8);
            row[2 * i + 1] = (BYTE)v;
        }
        png_write_row(p, row.data());
    }
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    return out;
}

// Builds the table anew for each caller. Each block sets only the fields its variant needs and
// leaves the rest at the defaults of the spec; where a block adds two cases, the second inherits
// the settings of the first.
std::vector<DecodeCase> DecodeCases()
{
    std::vector<DecodeCase> cases;
    auto add = [&](const char* name, std::vector<BYTE> file, Format f, FileType t,
                   std::vector<DWORD> texels) {
        cases.push_back({name, std::move(file), f, t, std::move(texels)});
    };
    // ---- BMP ----
    {
        // The checkerboard has an odd width, so the two rows differ: indices 0, 1, 0 on top and 1,
        // 0, 1 below. A decoder that swapped the rows or the bit order within the byte would not
        // give the expected texels.
        BmpSpec s;
        s.bpp = 1;
        s.palette = {0x102030, 0xA0B0C0};
        add("bmp 1-bit", MakeBmp(s, [](UINT x, UINT y) { return (x + y) & 1; }), FMT_P8, FILE_BMP,
            {0xFF102030, 0xFFA0B0C0, 0xFF102030, 0xFFA0B0C0, 0xFF102030, 0xFFA0B0C0});
    }
    {
        BmpSpec s;
        s.bpp = 4;
        s.palette = kPalette;
        // Four bits can address 16 colours but the table holds six, so the pixel data has to be
        // found from the declared count and not from the bit depth.
        s.clrUsed = 6;
        add("bmp 4-bit, 6 colours", MakeBmp(s, Index), FMT_P8, FILE_BMP, kPictureVec);
    }
    {
        BmpSpec s;
        s.bpp = 8;
        s.palette = kPalette;
        s.clrUsed = 6;
        s.topDown = true;
        add("bmp 8-bit top-down", MakeBmp(s, Index), FMT_P8, FILE_BMP, kPictureVec);
    }
    {
        BmpSpec s;
        s.bpp = 8;
        s.headerSize = 12;
        s.palette = kPalette;
        // The 12-byte core header has no field for the number of colours, so an 8-bit file must
        // carry the full table of 256 entries.
        s.palette.resize(256, 0x000000);
        add("bmp 8-bit core header", MakeBmp(s, Index), FMT_P8, FILE_BMP, kPictureVec);
    }
    {
        BmpSpec s;
        s.bpp = 16;
        add("bmp 16-bit 5:5:5", MakeBmp(s, Rgb555), FMT_X1R5G5B5, FILE_BMP, kPictureVec);
    }
    {
        BmpSpec s;
        s.bpp = 16;
        // Compression 3 means bit fields: the channel layout comes from the masks and not from the
        // default 5:5:5.
        s.compression = 3;
        s.masks[0] = 0xF800;
        s.masks[1] = 0x07E0;
        s.masks[2] = 0x001F;
        // Green has six bits here, so 16 widens to 64 + 1 = 0x41. That is why the last expected
        // texel is 0xFF844108 and not the 0x42 of the reference picture.
        static const DWORD v[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0, (16 << 11) | (16 << 5) | 1};
        add("bmp 16-bit bit fields 5:6:5",
            MakeBmp(s, [](UINT x, UINT y) { return v[Index(x, y)]; }), FMT_R5G6B5, FILE_BMP,
            {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF844108});
    }
    {
        BmpSpec s;
        s.bpp = 24;
        add("bmp 24-bit bottom-up", MakeBmp(s, Rgb24), FMT_R8G8B8, FILE_BMP, kPictureVec);
        // The same texels are stored in the opposite row order, and the expected result stays the
        // same because decoded rows always run from the top.
        s.topDown = true;
        add("bmp 24-bit top-down", MakeBmp(s, Rgb24), FMT_R8G8B8, FILE_BMP, kPictureVec);
    }
    {
        BmpSpec s;
        s.bpp = 32;
        add("bmp 32-bit ignores the fourth byte",
            MakeBmp(s, [](UINT x, UINT y) { return Rgb24(x, y) | 0x12000000; }), FMT_X8R8G8B8,
            FILE_BMP, kPictureVec);
    }
    {
        BmpSpec s;
        s.bpp = 32;
        s.compression = 3;
        // A header of 108 bytes has room for a fourth mask, the one for alpha.
        s.headerSize = 108;
        s.masks[0] = 0x0000FF00;
        s.masks[1] = 0x00FF0000;
        s.masks[2] = 0xFF000000;
        s.masks[3] = 0x000000FF;
        // Stored as B G R A from the top byte down: texel 0x0000FF80 is red with alpha 0x80.
        add("bmp 32-bit v4 with alpha mask",
            MakeBmp(s,
                [](UINT x, UINT y) {
                    DWORD c = kPicture[Index(x, y)];
                    DWORD r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                    return (b << 24) | (g << 16) | (r << 8) | (x == 0 ? 0x80u : 0xFFu);
                }),
            FMT_A8R8G8B8, FILE_BMP,
            {0x80FF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF, 0xFF000000, 0xFF844208});
    }
    // ---- TGA ----
    {
        TgaSpec s;
        s.type = 2;
        s.depth = 24;
        add("tga 24-bit bottom-up", MakeTga(s, Rgb24), FMT_R8G8B8, FILE_TGA, kPictureVec);
        s.type = 10;
        s.topDown = true;
        // The id field sits between the header and the pixel data, so a decoder that ignored its
        // length would start reading packets two bytes early.
        s.id = {'h', 'i'};
        add("tga 24-bit RLE top-down with id", MakeTga(s, Rgb24), FMT_R8G8B8, FILE_TGA,
            kPictureVec);
    }
    {
        TgaSpec s;
        s.depth = 32;
        s.alphaBits = 8;
        s.rightToLeft = true;
        add("tga 32-bit right-to-left",
            MakeTga(s,
                [](UINT x, UINT y) {
                    // Only the top row gets alpha 0x40, so a mix-up of rows shows in the alpha
                    // while a missed right-to-left flag shows in the colours.
                    return kPicture[Index(x, y)] & (y ? 0xFFFFFFFF : 0x40FFFFFF);
                }),
            FMT_A8R8G8B8, FILE_TGA,
            {0x40FF0000, 0x4000FF00, 0x400000FF, 0xFFFFFFFF, 0xFF000000, 0xFF844208});
    }
    {
        TgaSpec s;
        s.depth = 16;
        s.alphaBits = 1;
        // The middle column lacks the alpha bit. Its green texel must come back as 0x0000FF00:
        // alpha becomes 0 but the colour below it is kept.
        add("tga 16-bit with alpha bit",
            MakeTga(s, [](UINT x, UINT y) { return Rgb555(x, y) | (x == 1 ? 0 : 0x8000); }),
            FMT_A1R5G5B5, FILE_TGA,
            {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0xFFFFFFFF, 0x00000000, 0xFF844208});
        s.depth = 15;
        s.alphaBits = 0;
        s.type = 10;
        add("tga 15-bit RLE", MakeTga(s, Rgb555), FMT_X1R5G5B5, FILE_TGA, kPictureVec);
    }
    {
        TgaSpec s;
        s.type = 1;
        s.depth = 8;
        // The map's first entry answers to index 4, so texel values run from 4 to 9 and the
        // decoder has to subtract 4 before looking one up.
        s.mapFirst = 4;
        s.mapBits = 24;
        s.palette = kPalette;
        add("tga colour-mapped 24-bit map from entry 4",
            MakeTga(s, [](UINT x, UINT y) { return Index(x, y) + 4; }), FMT_P8, FILE_TGA,
            kPictureVec);
        s.type = 9;
        s.mapBits = 32;
        s.mapFirst = 0;
        // With a 32-bit map the alpha comes from the entries: index 0 gives alpha 0x80 and index 1
        // gives 0xFF. The file format is still reported as palettized.
        s.palette = {0x80FF0000, 0xFF00FF00};
        add("tga colour-mapped RLE with a 32-bit map",
            MakeTga(s, [](UINT x, UINT) { return x == 2 ? 1u : 0u; }), FMT_P8, FILE_TGA,
            {0x80FF0000, 0x80FF0000, 0xFF00FF00, 0x80FF0000, 0x80FF0000, 0xFF00FF00});
    }
    {
        TgaSpec s;
        s.type = 3;
        s.depth = 8;
        add("tga grey 8-bit", MakeTga(s, [](UINT x, UINT y) { return Index(x, y) * 40; }), FMT_L8,
            FILE_TGA, {0xFF000000, 0xFF282828, 0xFF505050, 0xFF787878, 0xFFA0A0A0, 0xFFC8C8C8});
        s.type = 11;
        s.depth = 16;
        // The low byte is the grey level and the high byte the alpha, so 0x7F10 decodes to
        // 0x7F101010.
        add("tga grey and alpha RLE",
            MakeTga(s, [](UINT x, UINT) { return x == 0 ? 0x7F10u : 0xFF20u; }), FMT_A8L8, FILE_TGA,
            {0x7F101010, 0xFF202020, 0xFF202020, 0x7F101010, 0xFF202020, 0xFF202020});
    }
    // ---- PNG ----
    {
        std::vector<BYTE> rgba;
        for (int i = 0; i < 6; i++) {
            DWORD c = kPicture[i];
            rgba.insert(rgba.end(),
                {(BYTE)(c >> 16), (BYTE)(c >> 8), (BYTE)c, (BYTE)(i == 5 ? 0x33 : 0xFF)});
        }
        std::vector<DWORD> expect = kPictureVec;
        // Only the last texel is translucent. Its colour must come back unchanged, not multiplied
        // by the alpha 0x33.
        expect[5] = 0x33844208;
        add("png RGBA", MakePng(3, 2, PNG_FORMAT_RGBA, rgba), FMT_A8R8G8B8, FILE_PNG, expect);
        std::vector<BYTE> rgb;
        for (int i = 0; i < 6; i++)
            rgb.insert(rgb.end(),
                {(BYTE)(kPicture[i] >> 16), (BYTE)(kPicture[i] >> 8), (BYTE)kPicture[i]});
        add("png RGB", MakePng(3, 2, PNG_FORMAT_RGB, rgb), FMT_R8G8B8, FILE_PNG, kPictureVec);
        add("png grey", MakePng(3, 2, PNG_FORMAT_GRAY, {0, 50, 100, 150, 200, 250}), FMT_L8,
            FILE_PNG, {0xFF000000, 0xFF323232, 0xFF646464, 0xFF969696, 0xFFC8C8C8, 0xFFFAFAFA});
        std::vector<BYTE> map;
        for (DWORD c : kPalette)
            map.insert(map.end(), {(BYTE)(c >> 16), (BYTE)(c >> 8), (BYTE)c});
        // The pixel bytes are indices into map, which holds three bytes for each of its six
        // entries and no alpha, so the decoded texels are opaque.
        add("png palette", MakePng(3, 2, PNG_FORMAT_RGB_COLORMAP, {0, 1, 2, 3, 4, 5}, map, 6),
            FMT_P8, FILE_PNG, kPictureVec);
    }
    return cases;
}

// Runs the full decode and the header-only read on the same bytes, which keeps the two paths in
// agreement about size and format.
TEST(ImageDecoder, DecodesEachFormatAndDepthToKnownTexels)
{
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.name);
        Image img;
        std::string error;
        ASSERT_TRUE(DecodeImage(c.file.data(), c.file.size(), img, error)) << error;
        EXPECT_EQ(img.width, 3u);
        EXPECT_EQ(img.height, 2u);
        EXPECT_EQ(img.fileFormat, c.format);
        EXPECT_EQ(img.fileType, c.type);
        // The sizes must match before the loop below indexes both vectors, so a mismatch ends the
        // test here.
        ASSERT_EQ(img.argb.size(), c.texels.size());
        for (size_t i = 0; i < c.texels.size(); i++)
            EXPECT_EQ(img.argb[i], c.texels[i])
                << "texel " << i << std::hex << " got " << img.argb[i];

        // Reading the header alone must fill in size and format and leave argb empty.
        Image info;
        ASSERT_TRUE(ReadImageInfo(c.file.data(), c.file.size(), info, error)) << error;
        EXPECT_EQ(info.width, 3u);
        EXPECT_EQ(info.fileFormat, c.format);
        EXPECT_TRUE(info.argb.empty());
    }
}

// JPEG is lossy, so the colours are compared with a tolerance while size, format and the opaque
// alpha must be exact. A flat colour keeps the coding error small.
TEST(ImageDecoder, JpegDecodesColourAndGrey)
{
    const BYTE orange[3] = {240, 120, 30};
    std::vector<BYTE> colour = MakeJpeg(16, 8, 3, orange);
    Image img;
    std::string error;
    ASSERT_TRUE(DecodeImage(colour.data(), colour.size(), img, error)) << error;
    EXPECT_EQ(img.fileFormat, FMT_X8R8G8B8);
    EXPECT_EQ(img.fileType, FILE_JPG);
    ASSERT_EQ(img.width, 16u);
    ASSERT_EQ(img.height, 8u);
    for (DWORD t : img.argb) {
        EXPECT_EQ(t >> 24, 0xFFu);
        EXPECT_NEAR((int)((t >> 16) & 0xFF), 240, 4);
        EXPECT_NEAR((int)((t >> 8) & 0xFF), 120, 4);
        EXPECT_NEAR((int)(t & 0xFF), 30, 4);
    }
    const BYTE grey[1] = {77};
    std::vector<BYTE> g = MakeJpeg(8, 8, 1, grey);
    // The same Image is used again after the colour picture, so the decode has to replace the
    // earlier format and texels.
    ASSERT_TRUE(DecodeImage(g.data(), g.size(), img, error)) << error;
    EXPECT_EQ(img.fileFormat, FMT_L8);
    EXPECT_NEAR((int)(img.argb[10] & 0xFF), 77, 2);
    EXPECT_EQ(img.argb[10] >> 24, 0xFFu);

    // Cut in the middle of its entropy-coded data.
    std::vector<BYTE> cut(colour.begin(), colour.begin() + colour.size() * 2 / 3);
    // A picture whose data ends early must be refused as a whole, not returned with the missing
    // part filled in.
    EXPECT_FALSE(DecodeImage(cut.data(), cut.size(), img, error));
}

// A 16-bit PNG that names no gamma keeps its levels (each sample's high byte); one that says it
// is linear is still encoded for the screen.
TEST(ImageDecoder, SixteenBitPngWithoutGammaKeepsItsLevels)
{
    // The values tell taking the high byte apart from rescaling to 255 levels: 0xC000 must give
    // 0xC0, whereas 49152 * 255 / 65535 rounds to 0xBF. 0x80FF must stay 0x80 and not round up to
    // 0x81.
    const std::vector<uint16_t> grey = {0x0000, 0x2000, 0x4080, 0x80FF, 0xC000, 0xFFFF};
    std::vector<BYTE> file = Png16Untagged(3, 2, false, grey);
    Image img;
    std::string error;
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), img, error)) << error;
    EXPECT_EQ(img.fileFormat, FMT_L8);
    ASSERT_EQ(img.argb.size(), 6u);
    for (size_t i = 0; i < grey.size(); i++) {
        DWORD v = grey[i] >> 8;
        EXPECT_EQ(img.argb[i], 0xFF000000u | v << 16 | v << 8 | v) << i << std::hex << " got "
                                                                  << img.argb[i];
    }
    const std::vector<uint16_t> rgb = {0x1000, 0x8000, 0xF000, 0x3000, 0x3000, 0x3000};
    file = Png16Untagged(2, 1, true, rgb);
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), img, error)) << error;
    EXPECT_EQ(img.fileFormat, FMT_R8G8B8);
    EXPECT_EQ(img.argb[0], 0xFF1080F0u);
    EXPECT_EQ(img.argb[1], 0xFF303030u);

    // Written through the simplified writer, 16-bit samples are linear and say so (gAMA 1.0).
    std::vector<BYTE> linear(2 * 3 * 2);
    // The linear formats take 16-bit samples in the host's byte order, so each is copied in as a
    // whole. The 12 bytes hold six grey samples of about one half.
    for (size_t i = 0; i < linear.size(); i += 2) {
        uint16_t half = 0x8000;
        memcpy(&linear[i], &half, 2);
    }
    file = MakePng(3, 2, PNG_FORMAT_LINEAR_Y, linear);
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), img, error)) << error;
    // The sRGB curve maps linear 0.5 to about 0.735, which is 188 of 255. Keeping the high byte,
    // as for the untagged file, would give 128.
    EXPECT_NEAR((int)(img.argb[0] & 0xFF), 188, 2) << "linear 0.5 on the screen";

    std::vector<BYTE> cut(file.begin(), file.end() - 20);
    file = Png16Untagged(3, 2, false, grey);
    // Twenty bytes cover the 12-byte IEND chunk and the last 8 bytes of the IDAT chunk, so the
    // image data itself is incomplete.
    cut.assign(file.begin(), file.end() - 20);
    EXPECT_FALSE(DecodeImage(cut.data(), cut.size(), img, error));
}

// The header and the load agree on a CMYK JPEG: both take it, as RGB.
TEST(ImageDecoder, CmykJpegLoadsAsItsHeaderSays)
{
    const BYTE ink[4] = {240, 120, 30, 255};
    const BYTE shaded[4] = {240, 120, 30, 128};
    // Since the inks are stored inverted, 255 in the fourth component means no black. The first
    // colour thus decodes to 240, 120, 30, and the second, with 128, to about half of that: 120,
    // 60, 15.
    for (const BYTE* c : {ink, shaded}) {
        std::vector<BYTE> file = MakeJpeg(16, 8, 4, c);
        Image info, img;
        std::string error;
        ASSERT_TRUE(ReadImageInfo(file.data(), file.size(), info, error)) << error;
        EXPECT_EQ(info.fileFormat, FMT_X8R8G8B8);
        ASSERT_TRUE(DecodeImage(file.data(), file.size(), img, error)) << error;
        ASSERT_EQ(img.argb.size(), 16u * 8);
        // Texel 77 lies at x = 13, y = 4, in the second of the two 8 x 8 blocks, so both blocks
        // are sampled.
        for (DWORD t : {img.argb[0], img.argb[77]}) {
            EXPECT_EQ(t >> 24, 0xFFu);
            EXPECT_NEAR((int)((t >> 16) & 0xFF), c[0] * c[3] / 255, 4);
            EXPECT_NEAR((int)((t >> 8) & 0xFF), c[1] * c[3] / 255, 4);
            EXPECT_NEAR((int)(t & 0xFF), c[2] * c[3] / 255, 4);
        }
    }
}

// The colours are little-endian 5:6:5 values, 0xF800 and 0x001F. Each index byte covers one row
// with the leftmost texel in its lowest two bits, so 0xE4, binary 11 10 01 00, reads as 0, 1, 2,
// 3.
std::vector<BYTE> Dxt1RedBlueBlock()
{
    // c0 = red, c1 = blue (c0 > c1: four colours); rows use indices 0, 1, 2, 3.
    return {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
}

TEST(ImageDecoder, DdsCompressedAndUncompressed)
{
    std::string error;
    Image img;
    {
        DdsSpec s;
        s.fourCC = FMT_DXT1;
        std::vector<BYTE> file = MakeDds(s, Dxt1RedBlueBlock());
        ASSERT_TRUE(DecodeImage(file.data(), file.size(), img, error)) << error;
        EXPECT_EQ(img.fileFormat, FMT_DXT1);
        ASSERT_EQ(img.levels.size(), 1u);
        // Indices 2 and 3 lie one and two thirds of the way from red to blue: 255 * 2 / 3 = 170 =
        // 0xAA and 255 / 3 = 85 = 0x55.
        const DWORD row[4] = {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA};
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                EXPECT_EQ(img.argb[y * 4 + x], row[x]) << x << "," << y;
    }
    {
        // DXT1 with c0 <= c1: index 3 is transparent black.
        DdsSpec s;
        s.fourCC = FMT_DXT1;
        std::vector<BYTE> file = MakeDds(s, {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF});
        ASSERT_TRUE(DecodeImage(file.data(), file.size(), img, error)) << error;
        EXPECT_EQ(img.argb[0], 0u);
    }
    {
        // DXT5: alpha endpoints 255 and 0 with index 1 everywhere (alpha 0), colour as above.
        DdsSpec s;
        s.fourCC = FMT_DXT5;
        // Alpha indices take three bits each, lowest bits first. Eight indices of 1 fill 24 bits
        // as 0x249249, stored as 0x49, 0x92, 0x24, once for each half of the block.
        std::vector<BYTE> block = {0xFF, 0x00, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
        std::vector<BYTE> colour = Dxt1RedBlueBlock();
        block.insert(block.end(), colour.begin(), colour.end());
        std::vector<BYTE> file = MakeDds(s, block);
        ASSERT_TRUE(DecodeImage(file.data(), file.size(), img, error)) << error;
        // Zero alpha must not clear the colour: the first texel keeps its red and the last keeps
        // the blend of index 3.
        EXPECT_EQ(img.argb[0], 0x00FF0000u);
        EXPECT_EQ(img.argb[15], 0x005500AAu);
    }
    {
        // DXT3: explicit 4-bit alpha, texel i has alpha i * 17.
        DdsSpec s;
        s.fourCC = FMT_DXT3;
        // The low nibble of each byte belongs to the earlier texel, so 0x10 gives alpha 0 to texel
        // 0 and 1 to texel 1. Multiplying by 17 spreads 0 to 15 over 0 to 255.
        std::vector<BYTE> block = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
        std::vector<BYTE> colour = Dxt1RedBlueBlock();
        block.insert(block.end(), colour.begin(), colour.end());
        std::vector<BYTE> file = MakeDds(s, block);
        ASSERT_TRUE(DecodeImage(file.data(), file.size(), img, error)) << error;
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(img.argb[i] >> 24, (DWORD)i * 17);
    }
    {
        // A8R8G8B8 2 x 2 with its full chain of two levels.
        DdsSpec s;
        s.width = s.height = 2;
        s.mipCount = 2;
        s.pfFlags = 0x41;
        s.bits = 32;
        s.masks[0] = 0xFF0000;
        s.masks[1] = 0xFF00;
        s.masks[2] = 0xFF;
        s.masks[3] = 0xFF000000;
        Writer w;
        // The first four values are the 2 x 2 level and the fifth is the 1 x 1 level behind it.
        for (DWORD c : {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u, 0x80808080u})
            w.U32(c);
        std::vector<BYTE> file = MakeDds(s, w.bytes);
        ASSERT_TRUE(DecodeImage(file.data(), file.size(), img, error)) << error;
        EXPECT_EQ(img.fileFormat, FMT_A8R8G8B8);
        ASSERT_EQ(img.levels.size(), 2u);
        EXPECT_EQ(img.argb, (std::vector<DWORD>{0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00}));
        // The second level measures 4, the bytes of its single texel, while argb counts texels and
        // holds the top level only.
        EXPECT_EQ(img.levels[1].size(), 4u);
        // A third level does not exist for a 2 x 2 image.
        s.mipCount = 3;
        // One more texel is appended so that the data is long enough for the claimed count, which
        // leaves the count itself as the only reason to refuse the file.
        w.U32(0);
        file = MakeDds(s, w.bytes);
        EXPECT_FALSE(DecodeImage(file.data(), file.size(), img, error));
    }
    {
        DdsSpec s;
        s.width = 2;
        s.height = 1;
        s.pfFlags = 0x20000;
        s.bits = 8;
        s.masks[0] = 0xFF;
        std::vector<BYTE> file = MakeDds(s, {0x10, 0xF0});
        ASSERT_TRUE(DecodeImage(file.data(), file.size(), img, error)) << error;
        EXPECT_EQ(img.fileFormat, FMT_L8);
        EXPECT_EQ(img.argb, (std::vector<DWORD>{0xFF101010, 0xFFF0F0F0}));
    }
}

// A spoiled file and the reason it must be refused for. Matching part of the message shows that
// the intended check caught it and not some other one.
struct DamageCase {
    const char* name;
    std::vector<BYTE> file;
    const char* reason; // a part of the error text
};

std::vector<DamageCase> DamageCases()
{
    std::vector<DamageCase> cases;
    // This valid 8-bit picture is the base for most BMP cases. Each case patches its own copy by
    // byte offset, where 14 is the length of the file header and the second number is the offset
    // within the info header.
    BmpSpec b8;
    b8.bpp = 8;
    b8.palette = kPalette;
    b8.clrUsed = 6;
    std::vector<BYTE> bmp = MakeBmp(b8, Index);
    {
        std::vector<BYTE> f = bmp;
        // The colour count is little-endian, so 0x2C, 0x01 reads as 0x012C = 300.
        f[14 + 32] = 0x2C; // 300 colours for 8 bits
        f[14 + 33] = 0x01;
        cases.push_back({"bmp palette count above 256", f, "palette count"});
    }
    {
        std::vector<BYTE> f = bmp;
        f[10] = 0xFF;
        f[11] = 0xFF;
        cases.push_back({"bmp pixel offset past the end", f, "offset"});
    }
    {
        std::vector<BYTE> f = bmp;
        f[14 + 14] = 7;
        cases.push_back({"bmp 7 bits per pixel", f, "bit depth"});
    }
    {
        std::vector<BYTE> f = bmp;
        f[14 + 8] = 0x00; // height 0x10000002
        f[14 + 11] = 0x10;
        cases.push_back({"bmp height beyond the data", f, "too large"});
    }
    {
        std::vector<BYTE> f = bmp;
        // BMP rows are padded to four bytes, so with three 8-bit texels the missing byte is
        // padding and not a texel. The file must be refused even so.
        f.resize(f.size() - 1);
        cases.push_back({"bmp last row short", f, "truncated"});
    }
    {
        BmpSpec s;
        s.bpp = 16;
        s.compression = 3;
        s.masks[0] = 0xF800;
        // Red is 0xF800, and the two masks share the bit 0x0800.
        s.masks[1] = 0x0FE0; // overlaps red
        s.masks[2] = 0x001F;
        cases.push_back({"bmp overlapping bit fields", MakeBmp(s, Rgb555), "bit fields"});
    }
    {
        std::vector<BYTE> f = bmp;
        f[14 + 16] = 1; // RLE8
        cases.push_back({"bmp RLE compression", f, "compression"});
    }
    {
        TgaSpec s;
        s.type = 10;
        std::vector<BYTE> f = MakeTga(s, [](UINT, UINT) { return 0x123456u; });
        // The header has 18 bytes, so this is the first packet. Its top bit marks a run and the
        // low seven bits hold the length minus one: 127 + 1 = 128.
        f[18] = 0xFF; // a run of 128 texels in a 6-texel image
        cases.push_back({"tga RLE run past the image", f, "RLE run"});
        std::vector<BYTE> g = MakeTga(s, Rgb24);
        g.resize(g.size() - 2);
        cases.push_back({"tga RLE data cut", g, "truncated"});
    }
    {
        TgaSpec s;
        s.type = 1;
        s.depth = 8;
        s.palette = kPalette;
        cases.push_back({"tga colour-map index beyond the map",
            MakeTga(s, [](UINT, UINT) { return 9u; }), "index"});
        std::vector<BYTE> f = MakeTga(s, Index);
        // Byte 16 of the header is the depth of a texel, which in a colour-mapped file is the
        // depth of an index.
        f[16] = 24; // index depth 24
        cases.push_back({"tga colour-mapped with 24-bit indices", f, "index depth"});
        f = MakeTga(s, Index);
        f[5] = 0xFF; // map length 0xFF06 entries
        f[6] = 0xFF;
        cases.push_back({"tga colour map longer than the file", f, "colour map"});
    }
    {
        TgaSpec s;
        std::vector<BYTE> f = MakeTga(s, Rgb24);
        f.resize(f.size() - 3);
        cases.push_back({"tga pixels cut", f, "truncated"});
    }
    {
        DdsSpec s;
        s.fourCC = FMT_DXT1;
        // A DXT1 block takes 8 bytes, so three bytes do not fill even one.
        std::vector<BYTE> f = MakeDds(s, {1, 2, 3});
        cases.push_back({"dds block cut", f, "truncated"});
        s.fourCC = SR_FOURCC('A', 'T', 'I', '2');
        cases.push_back({"dds unknown four-cc", MakeDds(s, Dxt1RedBlueBlock()), "pixel format"});
        s.fourCC = FMT_DXT1;
        s.caps2 = 0xFE00;
        cases.push_back({"dds cube map", MakeDds(s, Dxt1RedBlueBlock()), "cube"});
    }
    cases.push_back({"empty", {}, "no image"});
    // TGA has no signature at its start, and these 19 bytes are longer than its 18-byte header.
    // The decoder therefore has to judge the header fields to tell text from a TGA file.
    cases.push_back({"text",
        {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!', '!',
            '!'},
        "unknown image file format"});
    static const BYTE pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The signature alone settles the file type, so the message must speak of PNG and not of an
    // unknown format.
    cases.push_back({"png signature only", std::vector<BYTE>(pngSig, pngSig + 8), "PNG"});
    return cases;
}

TEST(ImageDecoder, DamagedImagesAreRejectedWithAReason)
{
    for (const DamageCase& c : DamageCases()) {
        SCOPED_TRACE(c.name);
        Image img;
        std::string error;
        // The bytes are copied to a buffer of their exact size so that a read past them is caught.
        std::vector<BYTE> exact(c.file);
        // An empty vector is passed as a null pointer with size 0, so the decoder has to check the
        // size before it touches the data.
        EXPECT_FALSE(DecodeImage(exact.empty() ? nullptr : exact.data(), exact.size(), img, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(img.argb.empty());
    }
}

// Tries every prefix of every good file, from no bytes up to one byte short. A prefix that still
// decodes is accepted if its texel count fits its size; one that fails must give a reason. Each
// prefix is a separate copy, so the work grows with the square of the file size.
TEST(ImageDecoder, EveryTruncationOfAGoodImageFailsCleanly)
{
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.name);
        for (size_t n = 0; n < c.file.size(); n++) {
            std::vector<BYTE> cut(c.file.begin(), c.file.begin() + n);
            Image img;
            std::string error;
            bool ok = DecodeImage(cut.empty() ? nullptr : cut.data(), cut.size(), img, error);
            if (ok)
                EXPECT_EQ(img.argb.size(), (size_t)img.width * img.height);
            else
                EXPECT_FALSE(error.empty());
        }
    }
}

} // namespace
