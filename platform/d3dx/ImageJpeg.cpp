/*
 * Decodes a JPEG in memory into A8R8G8B8 texels, or reads just its size and format. libjpeg
 * reports fatal errors through a callback that may not return, so DecodeJpeg sets a jump point and
 * the callback jumps back to it with the message stored. JpegState is what the callbacks and the
 * decoder share, reached through client_data. Rows are decoded straight into the image, and CMYK
 * rows are then turned into RGB in place.
 */
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/d3dx/ImageDecoder.h"

#ifndef JCS_EXTENSIONS
#error "the JPEG decoder writes BGRA scanlines straight into the image (libjpeg-turbo extension)"
#endif

namespace d3dximage {

namespace {

// Lives on the heap, so what libjpeg and the callbacks change after setjmp is still defined after
// the jump; the same is not promised for changed local variables. `truncated` is set by OnJpegEmit
// and looked at once decoding has finished.
struct JpegState {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

// libjpeg requires this handler not to return. The text is formatted before the jump, because the
// code at the jump point destroys the decompressor.
void OnJpegError(j_common_ptr info)
{
    JpegState* state = static_cast<JpegState*>(info->client_data);
    (*info->err->format_message)(info, state->message);
    longjmp(state->jump, 1);
}

// Replaces the default handler, which prints to stderr.
void OnJpegMessage(j_common_ptr)
{
}

// A warning of premature end means the texels past it are made up: the image is damaged.
void OnJpegEmit(j_common_ptr info, int level)
{
    // Negative levels are warnings. libjpeg goes on after them, so the flag only records the early
    // end and DecodeJpeg rejects the image later; other warnings do not fail the decode.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        static_cast<JpegState*>(info->client_data)->truncated = true;
}

} // namespace

bool DecodeJpeg(const BYTE* data, size_t size, Image& img, bool headerOnly, std::string& error)
{
    std::unique_ptr<JpegState> holder(new JpegState());
    JpegState* state = holder.get();
    state->info.err = jpeg_std_error(&state->errors);
    state->errors.error_exit = OnJpegError;
    state->errors.output_message = OnJpegMessage;
    state->errors.emit_message = OnJpegEmit;
    state->truncated = false;
    state->info.client_data = state;
    state->message[0] = 0;
    jpeg_create_decompress(&state->info);
    // Fatal errors raised below come back here with a nonzero value. The size fields of img may
    // already be filled in, but the texels are dropped.
    if (setjmp(state->jump)) {
        jpeg_destroy_decompress(&state->info);
        error = std::string("JPEG: ") + state->message;
        img.argb.clear();
        return false;
    }
    jpeg_mem_src(&state->info, data, (unsigned long)size);
    jpeg_read_header(&state->info, TRUE);
    UINT w = state->info.image_width, h = state->info.image_height;
    // Checked before the texel buffer is allocated, since the size comes from the file. A zero
    // side gives the same message.
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide ||
        (size_t)w * h > kMaxImageTexels) {
        jpeg_destroy_decompress(&state->info);
        error = "JPEG: image is too large";
        return false;
    }
    img.width = w;
    img.height = h;
    img.fileType = FILE_JPG;
    // This describes the file, not the output: the texels below are A8R8G8B8 in either case.
    img.fileFormat = state->info.num_components == 1 ? FMT_L8 : FMT_X8R8G8B8;
    if (headerOnly) {
        jpeg_destroy_decompress(&state->info);
        return true;
    }
    // CMYK (and YCCK) files come out as CMYK and are turned into RGB here; files with an Adobe
    // marker store the inks inverted, as image editors write them.
    J_COLOR_SPACE space = state->info.jpeg_color_space;
    bool cmyk = space == JCS_CMYK || space == JCS_YCCK;
    bool inverted = state->info.saw_Adobe_marker;
    state->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&state->info);
    // Each row is written directly into w DWORDs, so a different width or component count would
    // not fit the buffer.
    if (state->info.output_width != w || state->info.output_height != h ||
        state->info.output_components != 4) {
        jpeg_destroy_decompress(&state->info);
        error = "JPEG: unexpected output layout";
        return false;
    }
    img.argb.assign((size_t)w * h, 0);
    while (state->info.output_scanline < h) {
        // The row address is taken before the read, because jpeg_read_scanlines advances
        // output_scanline.
        DWORD* texels = img.argb.data() + (size_t)state->info.output_scanline * w;
        JSAMPROW row = reinterpret_cast<JSAMPROW>(texels);
        jpeg_read_scanlines(&state->info, &row, 1);
        if (!cmyk)
            continue;
        const BYTE* ink = reinterpret_cast<const BYTE*>(texels);
        for (UINT x = 0; x < w; x++) {
            const BYTE* p = ink + (size_t)x * 4;
            DWORD c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            // At this point c, m, y and k measure light rather than ink, so each channel is a
            // product scaled back to 0..255: c = 200 with k = 128 gives (25600 + 127) / 255 = 100.
            // The four bytes were copied to locals first, as the result overwrites them.
            DWORD r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (y * k + 127) / 255;
            texels[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    jpeg_finish_decompress(&state->info);
    jpeg_destroy_decompress(&state->info);
    if (state->truncated) {
        img.argb.clear();
        error = "JPEG: data truncated";
        return false;
    }
    return true;
}

} // namespace d3dximage
