// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a picture into the canvas format: 8 bits per channel, 1, 3 or 4 channels, continuous;
// anything unreadable gives an empty matrix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "pixels/ImageLoad.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

using test::SameBytes;

using test::PatternImage;
using test::TempDir;
namespace fs = std::filesystem;

// Writes the bytes exactly as given, in binary mode so no line-end translation changes them; the
// test uses it for files that no encoder would produce.
void WriteBytes(const std::string& path, const std::vector<uchar>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ImageLoad, EightBitFilesComeAsStored) {
    // Each case pairs a format with a channel count that the file keeps as stored: one-, three-
    // and four-channel PNGs, and one- and three-channel BMPs, must all come back byte for byte.
    const struct {
        const char* ext;
        int channels;
    } cases[] = {{".png", 1}, {".png", 3}, {".png", 4}, {".bmp", 1}, {".bmp", 3}};
    TempDir dir;
    for (const auto& c : cases) {
        // All five cases share one loop, so the format and channel count are named in any failure.
        SCOPED_TRACE(testing::Message() << c.ext << ", " << c.channels << " channels");
        // Five columns: rows of a 3-channel BMP are padded in the file, never in the picture.
        const cv::Mat picture = PatternImage(7, 5, c.channels);
        // The channel count and extension go into the name, so no case reads a file that an
        // earlier case left behind.
        const std::string path = dir.File("p" + std::to_string(c.channels) + c.ext);
        ASSERT_TRUE(cv::imwrite(path, picture));
        const cv::Mat loaded = LoadCanvasImage(path);
        EXPECT_TRUE(SameBytes(loaded, picture));
        // This is checked apart from the bytes, because the canvas format requires a continuous
        // buffer.
        EXPECT_TRUE(loaded.isContinuous());
    }
}

TEST(ImageLoad, SixteenBitSamplesBecomeEightBit) {
    // 257 * k is k exactly; the ends stay the ends; in between, the nearest 8-bit value.
    const std::vector<int> in = {0, 65535, 257, 257 * 100, 257 * 254, 128, 65534, 300};
    // Traced: 128 is just under half of 257, so it rounds to 0; 300 is about 1.17 steps of 257 and
    // gives 1; 65534 is about 254.99 steps and gives 255.
    const std::vector<int> out = {0, 255, 1, 100, 254, 0, 255, 1};
    TempDir dir;
    for (int channels : {1, 3, 4}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        // Both matrices are freshly allocated and so continuous, which lets the loop below walk
        // each one as a single flat buffer.
        cv::Mat deep(2, 4, CV_16UC(channels));
        cv::Mat expected(2, 4, CV_8UC(channels));
        // n counts every sample. Both tables have eight entries and are indexed by i modulo eight,
        // so each input stays paired with its expected value. Two rows of four one-channel pixels
        // use each pair once, and three or four channels repeat the cycle.
        const size_t n = deep.total() * channels;
        for (size_t i = 0; i < n; ++i) {
            deep.ptr<ushort>()[i] = static_cast<ushort>(in[i % in.size()]);
            expected.data[i] = static_cast<uchar>(out[i % out.size()]);
        }
        const std::string path = dir.File("deep" + std::to_string(channels) + ".png");
        // The 16-bit PNG keeps its depth on disk, so the reduction to 8 bits happens in the load.
        ASSERT_TRUE(cv::imwrite(path, deep));
        EXPECT_TRUE(SameBytes(LoadCanvasImage(path), expected));
    }
}

TEST(ImageLoad, GreyWithAlphaBecomesFourChannels) {
    // Each grey value is copied into all three colour channels and the alpha is kept as it is.
    const cv::Mat greyAlpha = (cv::Mat_<cv::Vec2b>(1, 3) << cv::Vec2b(10, 255), cv::Vec2b(200, 0), cv::Vec2b(77, 128));
    const cv::Mat expected = (cv::Mat_<cv::Vec4b>(1, 3) << cv::Vec4b(10, 10, 10, 255), cv::Vec4b(200, 200, 200, 0),
                              cv::Vec4b(77, 77, 77, 128));
    EXPECT_TRUE(SameBytes(ToCanvasFormat(greyAlpha), expected));

    cv::Mat deep;
    // Scaling by 257 turns each 8-bit value k into 257k, which the 16-bit reduction maps back to
    // k, so the same expected picture serves.
    greyAlpha.convertTo(deep, CV_16U, 257.0);
    EXPECT_TRUE(SameBytes(ToCanvasFormat(deep), expected));
}

TEST(ImageLoad, FloatSamplesSpanZeroToOne) {
    const cv::Mat in = (cv::Mat_<float>(1, 5) << 0.0f, 1.0f, 0.2f, 1.5f, -0.5f);
    // 0.2 times 255 is 51; 1.5 and -0.5 lie outside zero to one and are clamped to 255 and 0.
    const cv::Mat expected = (cv::Mat_<uchar>(1, 5) << 0, 255, 51, 255, 0);
    EXPECT_TRUE(SameBytes(ToCanvasFormat(in), expected));
    const cv::Mat colour(2, 2, CV_32FC3, cv::Scalar(0.2, 1.0, 0.0));
    EXPECT_TRUE(SameBytes(ToCanvasFormat(colour), cv::Mat(2, 2, CV_8UC3, cv::Scalar(51, 255, 0))));
}

TEST(ImageLoad, UnreadableInputGivesEmptyPicture) {
    TempDir dir;
    std::vector<uchar> png;
    ASSERT_TRUE(cv::imencode(".png", PatternImage(40, 40, 3), png));
    // An empty file.
    WriteBytes(dir.File("empty.png"), {});
    // Only the first half of a valid PNG: the start of the file is intact, but the data stops
    // short.
    WriteBytes(dir.File("truncated.png"), std::vector<uchar>(png.begin(), png.begin() + png.size() / 2));
    std::vector<uchar> noise(3000);
    // A fixed seed gives the same noise on every run; the range 0 to 256, upper end excluded,
    // covers every byte value.
    cv::RNG(5).fill(noise, cv::RNG::UNIFORM, 0, 256);
    WriteBytes(dir.File("noise.bmp"), noise);
    // A folder given a picture's name, which exists but is not a file.
    fs::create_directory(dir.File("folder.png"));
    // A bitmap header that claims 2^21 columns: more than the reader accepts, so it throws.
    WriteBytes(dir.File("huge.bmp"), {'B', 'M', 60, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                                      40, 0, 0, 0, 0, 0, 32, 0, 1, 0, 0, 0,              // size, width, height
                                      1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0,               // planes, bits, BI_RGB
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // resolution, colours
                                      0, 0, 0, 0, 0, 0});                                // a few pixel bytes

    const std::string paths[] = {dir.File("empty.png"), dir.File("truncated.png"), dir.File("noise.bmp"),
                                 dir.File("folder.png"), dir.File("huge.bmp"),     dir.File("missing.png"), ""};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        cv::Mat loaded;
        // No case may throw out of the load, including the oversized bitmap whose read throws
        // inside the reader.
        EXPECT_NO_THROW(loaded = LoadCanvasImage(path));
        EXPECT_TRUE(loaded.empty());
    }
}

TEST(ImageLoad, JapaneseFolderName) {
    TempDir dir;
    // Non-ASCII folder and file names: the picture is written through OpenCV and must load back
    // unchanged.
    const std::string folder = dir.File("絵の具");
    fs::create_directory(folder);
    const std::string path = folder + "/下絵.png";
    const cv::Mat picture = PatternImage(3, 4, 3);
    ASSERT_TRUE(cv::imwrite(path, picture));
    EXPECT_TRUE(SameBytes(LoadCanvasImage(path), picture));
}

}  // namespace
}  // namespace fantaro
