// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/PictureHeader.h"

#include <csetjmp>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

namespace fantaro {

namespace {

// libpng and libjpeg report errors by jumping out, so these two functions keep to plain data
// between setjmp and the jump.

extern "C" void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
extern "C" void PngWarning(png_structp, png_const_charp) {}

std::optional<PictureHeader> PngHeader(std::FILE* file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    if (setjmp(png_jmpbuf(png)) == 0) {
        // libpng's own default refuses sides above a million; the budget decides instead.
        png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        png_init_io(png, file);
        png_read_info(png, info);
    }
    // A broken chunk after IHDR still leaves the size that the decoder would act on.
    std::optional<PictureHeader> header;
    if (png_get_image_width(png, info) != 0) {
        const int color = png_get_color_type(png, info);
        const int channels = color == PNG_COLOR_TYPE_GRAY ? 1 : color == PNG_COLOR_TYPE_RGB ? 3 : 4;
        header = PictureHeader{png_get_image_width(png, info), png_get_image_height(png, info),
                               channels * (png_get_bit_depth(png, info) == 16 ? 2 : 1)};
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return header;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

extern "C" void JpegExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
extern "C" void JpegMessage(j_common_ptr) {}

std::optional<PictureHeader> JpegHeader(std::FILE* file) {
    jpeg_decompress_struct cinfo {};
    JpegError error {};
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegExit;
    error.mgr.output_message = JpegMessage;
    std::optional<PictureHeader> header;
    if (setjmp(error.jump) == 0) {
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
            header = PictureHeader{cinfo.image_width, cinfo.image_height,
                                   cinfo.num_components == 1 ? 1 : 3};
        }
    }
    jpeg_destroy_decompress(&cinfo);
    return header;
}

std::optional<PictureHeader> WebpHeader(std::FILE* file) {
    // The sizes sit in the first chunk; a few kilobytes hold it whatever the variant.
    uint8_t head[4096];
    const size_t n = std::fread(head, 1, sizeof head, file);
    WebPBitstreamFeatures features {};
    if (WebPGetFeatures(head, n, &features) != VP8_STATUS_OK) return std::nullopt;
    return PictureHeader{features.width, features.height, features.has_alpha ? 4 : 3};
}

// No library installed here reads the BMP or PNM headers on their own; both are a few fixed
// fields, so they are read here.

long long Le(const unsigned char* p, int bytes) {
    unsigned long long v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<long long>(v);
}

std::optional<PictureHeader> BmpHeader(std::FILE* file) {
    unsigned char h[30] {};
    if (std::fread(h, 1, sizeof h, file) != sizeof h) return std::nullopt;
    const long long infoSize = Le(h + 14, 4);
    long long width = 0;
    long long height = 0;
    long long bits = 0;
    if (infoSize == 12) {  // the old OS/2 header: 16-bit sides
        width = Le(h + 18, 2);
        height = Le(h + 20, 2);
        bits = Le(h + 24, 2);
    } else {
        width = static_cast<int32_t>(Le(h + 18, 4));
        height = static_cast<int32_t>(Le(h + 22, 4));
        bits = Le(h + 28, 2);
    }
    if (height < 0) height = -height;  // rows stored top-down
    return PictureHeader{width, height, bits == 32 ? 4 : 3};
}

// PNM (P1..P6) and PFM (PF, Pf): magic, then width, height and maximum as text.
std::optional<PictureHeader> PnmHeader(std::FILE* file) {
    char magic[2] {};
    if (std::fread(magic, 1, 2, file) != 2) return std::nullopt;
    long long fields[3] {};
    const int wanted = magic[1] == 'F' || magic[1] == 'f' || magic[1] == '1' || magic[1] == '4' ? 2 : 3;
    for (int f = 0; f < wanted; ++f) {
        int c = std::fgetc(file);
        while (c == '#' || (c != EOF && std::strchr(" \t\r\n", c) != nullptr)) {
            if (c == '#') {
                while (c != EOF && c != '\n') c = std::fgetc(file);
            }
            c = std::fgetc(file);
        }
        if (c < '0' || c > '9') return std::nullopt;
        for (; c >= '0' && c <= '9'; c = std::fgetc(file)) {
            fields[f] = fields[f] * 10 + (c - '0');
            if (fields[f] > (1LL << 40)) return std::nullopt;
        }
    }
    int bytes = 1;
    if (magic[1] == 'F') bytes = 12;
    else if (magic[1] == 'f') bytes = 4;
    else if (magic[1] == '3' || magic[1] == '6') bytes = 3;
    if (wanted == 3 && fields[2] > 255) bytes *= 2;
    return PictureHeader{fields[0], fields[1], bytes};
}

}  // namespace

std::optional<PictureHeader> ReadPictureHeader(std::FILE* file) {
    if (file == nullptr) return std::nullopt;
    unsigned char magic[12] {};
    const size_t n = std::fread(magic, 1, sizeof magic, file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return std::nullopt;
    if (n >= 8 && png_sig_cmp(magic, 0, 8) == 0) return PngHeader(file);
    if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return JpegHeader(file);
    if (n >= 12 && std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WEBP", 4) == 0) {
        return WebpHeader(file);
    }
    if (n >= 2 && magic[0] == 'B' && magic[1] == 'M') return BmpHeader(file);
    if (n >= 2 && magic[0] == 'P' && std::strchr("123456Ff", magic[1]) != nullptr) {
        return PnmHeader(file);
    }
    return std::nullopt;
}

std::optional<PictureHeader> ReadPictureHeader(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               std::fclose);
    return ReadPictureHeader(file.get());
}

std::optional<PictureHeader> ReadPictureHeader(const void* bytes, size_t size) {
    if (bytes == nullptr || size == 0) return std::nullopt;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        fmemopen(const_cast<void*>(bytes), size, "rb"), std::fclose);
    return ReadPictureHeader(file.get());
}

}  // namespace fantaro
