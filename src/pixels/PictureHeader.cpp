// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/PictureHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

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

// The formats below have no header reader of their own in any library installed here, and
// OpenCV's limit counts pixels, not bytes (a float TIFF of 16000x16000 passes it and needs
// 4 GB); so their few size fields are read here too.

long long Be(const unsigned char* p, int bytes) {
    unsigned long long v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return static_cast<long long>(v);
}

bool ReadAt(std::FILE* file, long long offset, unsigned char* buf, size_t n) {
    return offset >= 0 && std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(buf, 1, n, file) == n;
}

// What a header that makes no sense reports: refused, not decoded.
constexpr PictureHeader kNonsense{0, 0, 0};
// No offset in a header points further than this; larger ones are nonsense, and sums of a few
// of them cannot overflow.
constexpr long long kFarthest = 1LL << 48;

int BytesPerSample(long long bits) { return bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 32 ? 4 : 8; }
int Channels(long long n) { return n <= 1 ? 1 : n >= 4 ? 4 : 3; }

// TIFF and BigTIFF: the first directory's width, length, samples and bits.
PictureHeader TiffHeader(std::FILE* file) {
    unsigned char h[16] {};
    if (!ReadAt(file, 0, h, sizeof h)) return kNonsense;
    const bool le = h[0] == 'I';
    const auto num = [le](const unsigned char* p, int bytes) { return le ? Le(p, bytes) : Be(p, bytes); };
    const bool big = num(h + 2, 2) == 43;
    const int countBytes = big ? 8 : 2;
    const int entryBytes = big ? 20 : 12;
    const int inlineBytes = big ? 8 : 4;
    const long long dir = big ? num(h + 8, 8) : num(h + 4, 4);
    if (dir < 0 || dir > kFarthest) return kNonsense;
    unsigned char c[8] {};
    if (!ReadAt(file, dir, c, countBytes)) return kNonsense;
    const long long entries = num(c, countBytes);
    if (entries <= 0 || entries > 4096) return kNonsense;
    long long width = 0, height = 0, samples = 1, bits = 1, photometric = -1;
    for (long long i = 0; i < entries; ++i) {
        unsigned char e[20] {};
        if (!ReadAt(file, dir + countBytes + i * entryBytes, e, entryBytes)) return kNonsense;
        const long long tag = num(e, 2);
        const long long type = num(e + 2, 2);
        const long long count = big ? num(e + 4, 8) : num(e + 4, 4);
        const unsigned char* v = e + (big ? 12 : 8);
        const int size = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        if (size == 0 || count < 1) continue;
        unsigned char out[8] {};
        if (count > inlineBytes / size) {  // the first of several values, stored elsewhere
            if (!ReadAt(file, num(v, inlineBytes), out, size)) return kNonsense;
            v = out;
        }
        const long long value = num(v, size);
        if (tag == 256) width = value;
        else if (tag == 257) height = value;
        else if (tag == 258) bits = value;
        else if (tag == 262) photometric = value;
        else if (tag == 277) samples = value;
    }
    // A palette is read as colour.
    const int channels = photometric == 3 ? 4 : Channels(samples);
    return PictureHeader{width, height, channels * BytesPerSample(bits)};
}

// OpenEXR: attributes "name\0type\0" size value, up to an empty name; the size is dataWindow's.
PictureHeader ExrHeader(std::FILE* file) {
    std::vector<unsigned char> h(64 * 1024);
    h.resize(std::fread(h.data(), 1, h.size(), file));
    size_t at = 8;
    const auto text = [&](std::string& out) {
        const auto end = std::find(h.begin() + static_cast<long>(std::min(at, h.size())), h.end(), 0);
        if (end == h.end()) return false;
        out.assign(h.begin() + static_cast<long>(at), end);
        at = static_cast<size_t>(end - h.begin()) + 1;
        return true;
    };
    long long width = 0, height = 0, channels = 0;
    std::string name, type;
    while (text(name) && !name.empty() && text(type) && at + 4 <= h.size()) {
        const size_t size = static_cast<size_t>(Le(&h[at], 4));
        at += 4;
        if (size > h.size() - at) break;
        const unsigned char* v = &h[at];
        if (name == "dataWindow" && size == 16) {
            const auto s32 = [](const unsigned char* p) { return static_cast<long long>(static_cast<int32_t>(Le(p, 4))); };
            width = s32(v + 8) - s32(v) + 1;
            height = s32(v + 12) - s32(v + 4) + 1;
        } else if (name == "channels") {
            // Each: a name and its NUL, then 16 bytes; an empty name ends the list.
            for (size_t i = 0; i < size && v[i] != 0; i += 17) {
                while (i < size && v[i] != 0) ++i;
                ++channels;
            }
        }
        at += size;
    }
    return PictureHeader{width, height, 4 * Channels(channels)};
}

// Radiance HDR: text lines up to an empty one, then "-Y H +X W" (either axis first).
PictureHeader HdrHeader(std::FILE* file) {
    char line[512];
    bool blank = false;
    for (int lines = 0; lines < 256 && std::fgets(line, sizeof line, file) != nullptr; ++lines) {
        if (!blank) {
            blank = line[0] == '\n';
            continue;
        }
        char a[3] {}, b[3] {};
        long long first = 0, second = 0;
        if (std::sscanf(line, "%2s %lld %2s %lld", a, &first, b, &second) != 4) break;
        const bool yFirst = a[1] == 'Y';
        return PictureHeader{yFirst ? second : first, yFirst ? first : second, 12};
    }
    return kNonsense;
}

// Sun raster: eight big-endian words; depth and the colour map decide grey or colour.
PictureHeader SunHeader(std::FILE* file) {
    unsigned char h[32] {};
    if (!ReadAt(file, 0, h, sizeof h)) return kNonsense;
    const long long depth = Be(h + 12, 4);
    return PictureHeader{Be(h + 4, 4), Be(h + 8, 4), depth > 8 || Be(h + 28, 4) > 0 ? 3 : 1};
}

// PAM: "P7", then lines of KEY VALUE up to ENDHDR.
PictureHeader PamHeader(std::FILE* file) {
    char line[256];
    long long width = 0, height = 0, depth = 1, maxval = 255;
    for (int lines = 0; lines < 256 && std::fgets(line, sizeof line, file) != nullptr; ++lines) {
        char key[16] {};
        long long value = 0;
        if (std::strncmp(line, "ENDHDR", 6) == 0) {
            return PictureHeader{width, height, Channels(depth) * (maxval > 255 ? 2 : 1)};
        }
        if (std::sscanf(line, "%15s %lld", key, &value) != 2) continue;
        if (std::strcmp(key, "WIDTH") == 0) width = value;
        else if (std::strcmp(key, "HEIGHT") == 0) height = value;
        else if (std::strcmp(key, "DEPTH") == 0) depth = value;
        else if (std::strcmp(key, "MAXVAL") == 0) maxval = value;
    }
    return kNonsense;
}

// JPEG 2000: the codestream's SIZ marker, directly or in a JP2 file's jp2c box.
PictureHeader J2kHeader(std::FILE* file) {
    unsigned char h[16] {};
    long long at = 0;
    if (!ReadAt(file, 0, h, 4)) return kNonsense;
    if (!(h[0] == 0xFF && h[1] == 0x4F)) {
        for (int box = 0; box < 64; ++box) {
            if (!ReadAt(file, at, h, 16)) return kNonsense;
            long long length = Be(h, 4);
            long long head = 8;
            if (length == 1) {
                length = Be(h + 8, 8);
                head = 16;
            }
            if (std::memcmp(h + 4, "jp2c", 4) == 0) {
                at += head;
                break;
            }
            if (length < head || length > kFarthest) return kNonsense;
            at += length;
        }
    }
    unsigned char siz[43] {};
    if (!ReadAt(file, at, siz, sizeof siz) || Be(siz, 4) != 0xFF4FFF51) return kNonsense;
    const long long width = Be(siz + 8, 4) - Be(siz + 16, 4);
    const long long height = Be(siz + 12, 4) - Be(siz + 20, 4);
    const long long components = Be(siz + 40, 2);
    const int depth = (siz[42] & 0x7F) + 1 > 8 ? 2 : 1;
    return PictureHeader{width, height, Channels(components) * depth};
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
    unsigned char magic[132] {};
    const size_t n = std::fread(magic, 1, sizeof magic, file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return std::nullopt;
    const auto starts = [&](const char* bytes, size_t size) {
        return n >= size && std::memcmp(magic, bytes, size) == 0;
    };
    if (n >= 8 && png_sig_cmp(magic, 0, 8) == 0) return PngHeader(file);
    if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return JpegHeader(file);
    if (n >= 12 && std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WEBP", 4) == 0) {
        return WebpHeader(file);
    }
    if (n >= 2 && magic[0] == 'B' && magic[1] == 'M') return BmpHeader(file);
    if (n >= 2 && magic[0] == 'P' && std::strchr("123456Ff", magic[1]) != nullptr) {
        return PnmHeader(file);
    }
    if (starts("P7", 2)) return PamHeader(file);
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) {
        return TiffHeader(file);
    }
    if (starts("\x76\x2f\x31\x01", 4)) return ExrHeader(file);
    if (starts("#?", 2)) return HdrHeader(file);
    if (starts("\x59\xa6\x6a\x95", 4)) return SunHeader(file);
    if (starts("\xff\x4f\xff\x51", 4) || starts("\0\0\0\x0cjP  ", 8)) return J2kHeader(file);
    if (n >= 132 && std::memcmp(magic + 128, "DICM", 4) == 0) {
        PictureHeader dicom;
        dicom.notRead = "DICOM";
        return dicom;
    }
    return std::nullopt;
}

std::optional<PictureHeader> ReadPictureHeader(const std::string& path) {
    // Never blocks: anything but a regular file has no header.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) return std::nullopt;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(fd, "rb"), std::fclose);
    if (!file) close(fd);
    return ReadPictureHeader(file.get());
}

std::optional<PictureHeader> ReadPictureHeader(const void* bytes, size_t size) {
    if (bytes == nullptr || size == 0) return std::nullopt;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        fmemopen(const_cast<void*>(bytes), size, "rb"), std::fclose);
    return ReadPictureHeader(file.get());
}

}  // namespace fantaro
