// SPDX-License-Identifier: GPL-3.0-or-later
// Picture bombs: the header is read through the codec libraries and a picture whose buffers
// would outgrow the pixel budget is refused before anything the size of it is allocated. The
// seed pictures of the fuzz corpus serve as fixtures: their checksums are valid, their headers
// sometimes lie.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "pixels/ImageLoad.h"
#include "pixels/PictureHeader.h"
#include "pixels/PixelBudget.h"
#include "support/Fixtures.h"
#include "support/HeaderBombs.h"

namespace fantaro {
namespace {

// Joins a fixture name to the folder that FANTARO_CORPUS_DIR names.
std::string Seed(const std::string& name) { return std::string(FANTARO_CORPUS_DIR) + "/" + name; }

// A file that cannot be opened gives an empty vector, which the header test asserts against, so a
// lost fixture fails loudly.
std::vector<char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is remembered before anything changes. A null value unsets the variable, and
    // setenv is told to overwrite.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Puts back the remembered value, or unsets the variable if it had none.
    ~ScopedEnv() {
        if (m_old) setenv(m_name, m_old->c_str(), 1);
        else unsetenv(m_name);
    }
    // Copying is deleted so that only one object restores the variable.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; here it is always a literal
    // or kMaxPixelsVariable.
    const char* m_name;
    // Empty when the variable was unset before this scope.
    std::optional<std::string> m_old;
};

TEST(PictureHeader, ReadsSizeAndDepthWithoutDecoding) {
    const struct {
        const char* file;
        long long width, height;
        // A PNG with alpha, a palette PNG and the grey-with-alpha PNG all count four bytes. 16-bit
        // RGB counts six, three channels of two bytes, and the float PFM counts twelve, three
        // channels of four bytes.
        int bytesPerPixel;  // 0: no header to read
    } cases[] = {
        {"rgb8.png", 8, 8, 3},
        {"grey8.png", 9, 7, 1},
        {"greyalpha8.png", 6, 6, 4},
        {"rgba8.png", 7, 5, 4},
        {"rgb16.png", 5, 5, 6},
        {"palette.png", 4, 4, 4},
        {"claims-huge.png", 20000, 20000, 3},
        {"claims-deep-huge.png", 32767, 32767, 8},
        {"rgb8.jpg", 8, 8, 3},
        {"jpeg-claims-huge.jpg", 65000, 65000, 3},
        {"rgb8.webp", 8, 8, 3},
        {"rgb8.bmp", 6, 4, 3},
        {"rgba32.bmp", 3, 3, 4},
        {"bmp-claims-huge.bmp", 30000, 30000, 3},  // stored top-down: a negative height
        {"pnm-claims-huge.pgm", 30000, 30000, 1},
        {"grey.pgm", 4, 4, 1},
        {"rgb.ppm", 2, 1, 3},
        {"float.pfm", 1, 1, 12},
        {"not-a-picture.txt", 0, 0, 0},
        {"bad-colour.png", 8, 8, 4},  // refused by libpng after the size: the size still counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<char> bytes = Bytes(Seed(c.file));
        ASSERT_FALSE(bytes.empty());
        // The path and in-memory readers are both checked and must agree on every case.
        for (const std::optional<PictureHeader>& h :
             {ReadPictureHeader(Seed(c.file)), ReadPictureHeader(bytes.data(), bytes.size())}) {
            // A header is read exactly when the case gives a byte count.
            ASSERT_EQ(h.has_value(), c.bytesPerPixel != 0);
            if (!h) continue;
            EXPECT_EQ(h->width, c.width);
            EXPECT_EQ(h->height, c.height);
            EXPECT_EQ(h->bytesPerPixel, c.bytesPerPixel);
        }
    }
    // A missing file and a null buffer both give no header.
    EXPECT_FALSE(ReadPictureHeader(Seed("missing.png")));
    EXPECT_FALSE(ReadPictureHeader(nullptr, 0));
}

TEST(PixelBudget, DefaultEnvironmentOverrideAndTheDecodersOwnLimit) {
    // The decoder's own variable is cleared for the whole test, so the caller's environment cannot
    // shift the results; each case then sets its own.
    ScopedEnv noDecoderLimit("OPENCV_IO_MAX_IMAGE_PIXELS", nullptr);
    const struct {
        const char* env;        // FANTARO_MAX_PIXELS
        long long override;     // --max-pixels
        const char* decoder;    // OPENCV_IO_MAX_IMAGE_PIXELS
        // The default depends on the machine, so it is bounded rather than matched. Junk and
        // negative values fall back to it, the command line beats the variable, and the budget is
        // capped by the decoder's limit. With that limit unset, OpenCV's own 2^30 applies, so 2^31
        // comes out as 2^30; raising it lets 2^31 stand, and a decoder limit of 100 under a budget
        // of 500 gives 100.
        long long expected;     // 0: the default
    } cases[] = {
        {nullptr, 0, nullptr, 0},
        {"1000", 0, nullptr, 1000},
        {"junk", 0, nullptr, 0},
        {"-5", 0, nullptr, 0},
        {"1000", 77, nullptr, 77},           // the command line wins
        {nullptr, 1LL << 31, nullptr, 1LL << 30},  // never above what the decoder accepts
        {nullptr, 1LL << 31, "4000000000", 1LL << 31},
        {"500", 0, "100", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.env ? c.env : "-") + " " + std::to_string(c.override));
        ScopedEnv env(kMaxPixelsVariable, c.env);
        ScopedEnv decoder("OPENCV_IO_MAX_IMAGE_PIXELS", c.decoder);
        OverridePixelBudget(c.override);
        const long long budget = PixelBudget();
        // Zero clears the override at once, so later cases and tests read the budget from the
        // environment.
        OverridePixelBudget(0);
        if (c.expected == 0) {
            EXPECT_GT(budget, 0);
            EXPECT_LE(budget, kDefaultMaxPixels);
        } else {
            EXPECT_EQ(budget, c.expected);
        }
    }
}

TEST(PixelBudget, BombsAreRefusedBeforeDecoding) {
    const struct {
        const char* file;
        const char* budget;  // FANTARO_MAX_PIXELS, or the default
        // The limit is the budget divided by (bytesPerPixel + 3) / 4. For 3 bytes that is 1, so
        // 8×8 needs a budget of 64 and 63 refuses it. For 6 bytes it is 2: 49 gives 24, below 5×5,
        // while 50 gives 25. For 8 bytes, the default 268435456 halves to 134217728.
        LoadProblem problem;
        std::string text;
    } cases[] = {
        {"claims-huge.png", nullptr, LoadProblem::TooLarge,
         "picture too large (20000\u00d720000, limit 268435456 pixels)"},
        // 8 bytes a pixel: twice what the budget counts on, so half the pixels.
        {"claims-deep-huge.png", nullptr, LoadProblem::TooLarge,
         "picture too large (32767\u00d732767, limit 134217728 pixels)"},
        {"jpeg-claims-huge.jpg", nullptr, LoadProblem::TooLarge, "(65000\u00d765000, limit"},
        {"bmp-claims-huge.bmp", nullptr, LoadProblem::TooLarge, "(30000\u00d730000, limit"},
        {"pnm-claims-huge.pgm", nullptr, LoadProblem::TooLarge, "(30000\u00d730000, limit"},
        {"rgb8.png", "63", LoadProblem::TooLarge, "picture too large (8\u00d78, limit 63 pixels)"},
        {"rgb8.png", "64", LoadProblem::None, ""},
        {"rgb16.png", "49", LoadProblem::TooLarge, "(5\u00d75, limit 24 pixels)"},
        {"rgb16.png", "50", LoadProblem::None, ""},
        {"claims-larger.png", nullptr, LoadProblem::Unreadable, "cannot be read as a picture"},
        {"not-a-picture.txt", nullptr, LoadProblem::Unreadable, "cannot be read as a picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ScopedEnv env(kMaxPixelsVariable, c.budget);
        // The expected texts quote the default limit, so a machine whose default is lower skips
        // the rest of the test.
        if (c.budget == nullptr && PixelBudget() != kDefaultMaxPixels) GTEST_SKIP() << "small memory";
        const std::vector<char> bytes = Bytes(Seed(c.file));
        for (const LoadResult& r :
             {LoadCanvasPicture(Seed(c.file)), DecodeCanvasPicture(bytes.data(), bytes.size())}) {
            EXPECT_EQ(r.report.problem, c.problem);
            // A picture comes back exactly when there is no problem.
            EXPECT_EQ(r.image.empty(), c.problem != LoadProblem::None);
            // Some expected texts are only fragments, so the test checks that the text is
            // contained, not that it is equal.
            EXPECT_NE(LoadProblemText(r.report).find(c.text), std::string::npos)
                << LoadProblemText(r.report);
        }
    }
}

// Every other format OpenCV reads here: the header alone decides, whatever budget applies, and
// a header that makes no sense never reaches the decoder.
TEST(PixelBudget, EveryFormatIsCheckedByItsHeader) {
    test::TempDir dir;
    // Each item carries a file name, the header bytes and a byte count per pixel. 30000×20000 is
    // 600 million pixels, above the default limit of 268435456 quoted above and above a budget of
    // a million.
    for (const test::HeaderOnly& bomb : test::HeaderOnlyPictures(30000, 20000)) {
        SCOPED_TRACE(bomb.file);
        const std::optional<PictureHeader> h = ReadPictureHeader(bomb.bytes.data(), bomb.bytes.size());
        ASSERT_TRUE(h);
        EXPECT_EQ(h->width, 30000);
        EXPECT_EQ(h->height, 20000);
        EXPECT_EQ(h->bytesPerPixel, bomb.bytesPerPixel);

        const std::string path = dir.File(bomb.file);
        std::ofstream(path, std::ios::binary) << bomb.bytes;
        for (const char* budget : {static_cast<const char*>(nullptr), "1000000"}) {
            ScopedEnv env(kMaxPixelsVariable, budget);
            const LoadResult r = LoadCanvasPicture(path);
            EXPECT_EQ(r.report.problem, LoadProblem::TooLarge);
            EXPECT_EQ(r.report.width, 30000);
            // The same rule as above: the budget divided by (bytesPerPixel + 3) / 4.
            EXPECT_EQ(r.report.limit, PixelBudget() / ((bomb.bytesPerPixel + 3) / 4));
        }
        // Cut inside the header: refused as unreadable, not handed to the decoder.
        const std::string cut = bomb.bytes.substr(0, 12);
        // Twelve bytes still yield a header, but one of zero area, which the decoder must refuse
        // as unreadable.
        const std::optional<PictureHeader> partial = ReadPictureHeader(cut.data(), cut.size());
        ASSERT_TRUE(partial);
        EXPECT_EQ(partial->width * partial->height, 0);
        EXPECT_EQ(DecodeCanvasPicture(cut.data(), cut.size()).report.problem, LoadProblem::Unreadable);
    }
}

TEST(PixelBudget, PipesAndDicomAreNotRead) {
    test::TempDir dir;
    const std::string fifo = dir.File("f.png");
    // The pipe is made inside the temporary folder with owner-only access.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No writer ever comes: a blocking open would never return.
    EXPECT_EQ(LoadCanvasPicture(fifo).report.problem, LoadProblem::Unreadable);
    // A folder path is refused too.
    EXPECT_EQ(LoadCanvasPicture(dir.Path()).report.problem, LoadProblem::Unreadable);
    EXPECT_FALSE(ReadPictureHeader(fifo));

    // A 4×4 picture is well within any budget, so this is refused by its format, not its size.
    const std::string dicom = test::DicomHeader(4, 4);
    const LoadResult r = DecodeCanvasPicture(dicom.data(), dicom.size());
    EXPECT_EQ(r.report.problem, LoadProblem::NotRead);
    EXPECT_EQ(LoadProblemText(r.report), "DICOM pictures are not read");
}

// The bad value is quoted in the message. The newline shows as '?', which keeps the message on one
// line, and an empty string is invalid while an unset variable is not.
TEST(PixelBudget, AnInvalidVariableIsNamed) {
    const struct {
        const char* value;
        std::string problem;
    } cases[] = {
        {nullptr, ""},
        {"1000", ""},
        {"abc", "FANTARO_MAX_PIXELS 'abc': not a whole number of 1 or more"},
        {"0", "FANTARO_MAX_PIXELS '0': not a whole number of 1 or more"},
        {"-5", "FANTARO_MAX_PIXELS '-5': not a whole number of 1 or more"},
        {"", "FANTARO_MAX_PIXELS '': not a whole number of 1 or more"},
        {"1\n2", "FANTARO_MAX_PIXELS '1?2': not a whole number of 1 or more"},
    };
    for (const auto& c : cases) {
        ScopedEnv env(kMaxPixelsVariable, c.value);
        EXPECT_EQ(MaxPixelsVariableProblem(), c.problem);
    }
}

}  // namespace
}  // namespace fantaro
