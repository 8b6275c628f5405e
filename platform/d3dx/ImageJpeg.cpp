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

struct JpegState {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

void OnJpegError(j_common_ptr info)
{
    JpegState* state = static_cast<JpegState*>(info->client_data);
    (*info->err->format_message)(info, state->message);
    longjmp(state->jump, 1);
}

void OnJpegMessage(j_common_ptr)
{
}

// A warning of premature end means the texels past it are made up: the image is damaged.
void OnJpegEmit(j_common_ptr info, int level)
{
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
    if (setjmp(state->jump)) {
        jpeg_destroy_decompress(&state->info);
        error = std::string("JPEG: ") + state->message;
        img.argb.clear();
        return false;
    }
    jpeg_mem_src(&state->info, data, (unsigned long)size);
    jpeg_read_header(&state->info, TRUE);
    UINT w = state->info.image_width, h = state->info.image_height;
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide ||
        (size_t)w * h > kMaxImageTexels) {
        jpeg_destroy_decompress(&state->info);
        error = "JPEG: image is too large";
        return false;
    }
    img.width = w;
    img.height = h;
    img.fileType = FILE_JPG;
    img.fileFormat = state->info.num_components == 1 ? FMT_L8 : FMT_X8R8G8B8;
    if (headerOnly) {
        jpeg_destroy_decompress(&state->info);
        return true;
    }
    state->info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&state->info);
    if (state->info.output_width != w || state->info.output_height != h ||
        state->info.output_components != 4) {
        jpeg_destroy_decompress(&state->info);
        error = "JPEG: unexpected output layout";
        return false;
    }
    img.argb.assign((size_t)w * h, 0);
    while (state->info.output_scanline < h) {
        JSAMPROW row =
            reinterpret_cast<JSAMPROW>(img.argb.data() + (size_t)state->info.output_scanline * w);
        jpeg_read_scanlines(&state->info, &row, 1);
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
