// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

namespace fantaro::test {

// A picture file that is only a header: it claims width x height and holds a few bytes of
// pixels, enough for the format's reader to take it for a picture of that size.
struct HeaderOnly {
    std::string file;  // a name with the format's usual extension
    std::string bytes;
    int bytesPerPixel;  // what the decoded buffer takes a pixel
};

// One per format whose header the program reads by hand beyond PNG, JPEG, WebP, BMP and PNM:
// TIFF (8-bit grey, float grey, BigTIFF), OpenEXR, Radiance HDR, JPEG 2000 (codestream, JP2),
// Sun raster, PAM.
[[nodiscard]] std::vector<HeaderOnly> HeaderOnlyPictures(long long width, long long height);
// A DICOM file as this OpenCV's GDCM reader takes it, of width x height 8-bit grey.
[[nodiscard]] std::string DicomHeader(int width, int height);

}  // namespace fantaro::test
