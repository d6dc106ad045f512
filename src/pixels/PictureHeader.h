// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdio>
#include <optional>
#include <string>

namespace fantaro {

// What a picture's header says about the buffer the reader would allocate for it.
struct PictureHeader {
    long long width = 0;
    long long height = 0;
    int bytesPerPixel = 0;  // of the decoded buffer, as OpenCV's reader gives it (unchanged)
    // A format the program recognises but does not read at all (its name), or null.
    const char* notRead = nullptr;
};

// Reads only the header of a picture in any format OpenCV reads here (PNG, JPEG, WebP, BMP,
// PNM, PFM, PAM, TIFF, OpenEXR, Radiance HDR, JPEG 2000, Sun raster): no pixel is decoded and
// nothing the size of the picture is allocated. nullopt for bytes no reader claims, and for a
// PNG, JPEG or WebP header that cannot be read; the decoder then gives its own answer. Any
// other header that makes no sense comes back with a side of 0, so that it never reaches a
// decoder unchecked. DICOM comes back marked notRead. The file position is left anywhere.
[[nodiscard]] std::optional<PictureHeader> ReadPictureHeader(std::FILE* file);
[[nodiscard]] std::optional<PictureHeader> ReadPictureHeader(const std::string& path);
[[nodiscard]] std::optional<PictureHeader> ReadPictureHeader(const void* bytes, size_t size);

}  // namespace fantaro
