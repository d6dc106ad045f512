// SPDX-License-Identifier: GPL-3.0-or-later
// The picture codecs linked in: the renderer, the tests and the benchmarks.
#include "pixels/codecs/OpenCvPictures.h"

namespace fantaro {

const PictureCodec* PictureCodecs(std::string&) { return &OpenCvPictures(); }

}  // namespace fantaro
