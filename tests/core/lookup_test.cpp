// SPDX-License-Identifier: GPL-3.0-or-later
// ApplyLookup maps every byte through the table, whatever path a picture's size takes.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "pixels/Filters.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

TEST(ApplyLookup, EveryByteGoesThroughTheTableOnSmallAndLargePictures) {
    GammaTable scramble{};  // neighbouring bytes map far apart, so a swapped pair would show
    for (int i = 0; i < 256; ++i) scramble[static_cast<size_t>(i)] = static_cast<std::uint8_t>((i * 167 + 91) & 255);
    const struct {
        const char* name;
        int rows;
        int cols;
        int channels;
        GammaTable table;
    } cases[] = {
        {"small, contrast up", 17, 23, 3, MakeGammaTable(kContrastUpGamma)},
        {"large, contrast down", 700, 1024, 3, MakeGammaTable(kContrastDownGamma)},
        {"large with a ragged tail, scrambled", 701, 1023, 3, scramble},
        {"large one-channel, scrambled", 1999, 1001, 1, scramble},
    };
    for (const auto& c : cases) {
        cv::Mat image = test::PatternImage(c.rows, c.cols, c.channels);
        const cv::Mat before = image.clone();
        ApplyLookup(image, c.table);
        const size_t n = before.total() * before.elemSize();
        size_t wrong = 0;
        for (size_t i = 0; i < n; ++i) wrong += image.data[i] != c.table[before.data[i]];
        EXPECT_EQ(wrong, 0u) << c.name;
    }
}

}  // namespace
}  // namespace fantaro
