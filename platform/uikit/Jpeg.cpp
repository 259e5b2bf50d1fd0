#include "platform/uikit/Jpeg.h"

#include <cairo.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>

namespace uikit {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return; a warning
// (a truncated file is decoded with grey filling in, and says so with one) is counted.
struct Errors {
    jpeg_error_mgr mgr;
    std::jmp_buf back;
};

void onError(j_common_ptr c) { std::longjmp(reinterpret_cast<Errors*>(c->err)->back, 1); }
void onMessage(j_common_ptr c, int level) {
    if (level < 0) ++c->err->num_warnings;
}

// Adobe's CMYK JPEGs store the inks inverted; others as they are.
uint8_t fromInk(unsigned ink, unsigned black, bool inverted) {
    return inverted ? uint8_t(ink * black / 255) : uint8_t((255 - ink) * (255 - black) / 255);
}

// A fatal error in here goes back to the caller's setjmp on e.back.
void readHeader(jpeg_decompress_struct& c, Errors& e, const std::vector<uint8_t>& bytes) {
    c.err = jpeg_std_error(&e.mgr);
    e.mgr.error_exit = onError;
    e.mgr.emit_message = onMessage;
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&c, TRUE);
}

}  // namespace

bool isJPEG(const std::vector<uint8_t>& b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

bool jpegSize(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height) {
    jpeg_decompress_struct c{};
    Errors e{};
    if (setjmp(e.back)) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    readHeader(c, e, bytes);
    width = c.image_width;
    height = c.image_height;
    jpeg_destroy_decompress(&c);
    return true;
}

std::shared_ptr<ImagePixels> decodeJPEG(const std::vector<uint8_t>& bytes) {
    jpeg_decompress_struct c{};
    Errors e{};
    auto px = std::make_shared<ImagePixels>();
    std::vector<uint8_t> row;
    if (setjmp(e.back)) {
        jpeg_destroy_decompress(&c);
        return nullptr;
    }
    readHeader(c, e, bytes);
    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    // Cairo's ARGB32 is B, G, R, A in memory on a little-endian machine.
    c.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&c);
    px->width = int(c.output_width);
    px->height = int(c.output_height);
    px->stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, px->width);
    px->data.assign(size_t(px->stride) * size_t(px->height), 0);
    row.resize(size_t(c.output_width) * 4);
    while (c.output_scanline < c.output_height) {
        uint8_t* out = px->data.data() + size_t(px->stride) * c.output_scanline;
        JSAMPROW rows[] = {cmyk ? row.data() : out};
        jpeg_read_scanlines(&c, rows, 1);
        if (!cmyk) continue;
        for (size_t x = 0; x < c.output_width; ++x) {
            const uint8_t* ink = row.data() + 4 * x;
            out[4 * x + 0] = fromInk(ink[2], ink[3], c.saw_Adobe_marker);
            out[4 * x + 1] = fromInk(ink[1], ink[3], c.saw_Adobe_marker);
            out[4 * x + 2] = fromInk(ink[0], ink[3], c.saw_Adobe_marker);
            out[4 * x + 3] = 0xFF;
        }
    }
    jpeg_finish_decompress(&c);
    const bool whole = e.mgr.num_warnings == 0;
    jpeg_destroy_decompress(&c);
    return whole ? px : nullptr;
}

bool jpegDecodes(const std::vector<uint8_t>& bytes) {
    jpeg_decompress_struct c{};
    Errors e{};
    std::vector<uint8_t> row;  // made before the jump back, so that a damaged picture frees it
    if (setjmp(e.back)) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    readHeader(c, e, bytes);
    c.scale_num = 1;
    c.scale_denom = 8;
    c.dct_method = JDCT_IFAST;
    c.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&c);
    row.resize(size_t(c.output_width) * size_t(c.output_components));
    while (c.output_scanline < c.output_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&c, rows, 1);
    }
    jpeg_finish_decompress(&c);
    const bool whole = e.mgr.num_warnings == 0;
    jpeg_destroy_decompress(&c);
    return whole;
}

}  // namespace uikit
