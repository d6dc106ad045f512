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
};

// Reads only the header of a PNG, JPEG, WebP, BMP, PNM or PFM picture: no pixel is decoded and
// nothing the size of the picture is allocated. nullopt for other formats and for headers that
// cannot be read; the decoder then gives its own answer. The file position is left anywhere.
[[nodiscard]] std::optional<PictureHeader> ReadPictureHeader(std::FILE* file);
[[nodiscard]] std::optional<PictureHeader> ReadPictureHeader(const std::string& path);
[[nodiscard]] std::optional<PictureHeader> ReadPictureHeader(const void* bytes, size_t size);

}  // namespace fantaro
