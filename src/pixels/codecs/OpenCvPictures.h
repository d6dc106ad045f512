// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "pixels/PictureCodec.h"

namespace fantaro {

// PictureCodec on OpenCV's imgcodecs, linked or in the module.
[[nodiscard]] const PictureCodec& OpenCvPictures();

}  // namespace fantaro
