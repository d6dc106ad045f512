// SPDX-License-Identifier: GPL-3.0-or-later
// The fast pass against the plain one: same pixels, same generator state, pass after pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "pixels/AnimationPass.h"
#include "pixels/DrawWindow.h"
#include "pixels/PassPath.h"
#include "pixels/PassWide.h"
#include "platform/Random.h"
#include "support/Fixtures.h"
#include "support/ReferencePass.h"

namespace fantaro {
namespace {

struct Shape {
    const char* name;
    int rows;
    int cols;
};

// Small pictures reach the edge cases: no interior, one interior pixel, one interior row or
// column; the larger ones run over several draw windows and many hit words.
const Shape kShapes[] = {
    {"1x1", 1, 1},          {"1 row", 1, 37},        {"1 column", 29, 1},   {"2x3", 2, 3},
    {"4 wide", 9, 4},       {"4 tall", 4, 9},        {"5x5", 5, 5},         {"5 rows", 5, 40},
    {"5 columns", 40, 5},   {"6x7", 6, 7},           {"17x13", 17, 13},     {"very wide", 7, 3000},
    {"very tall", 2500, 6}, {"64x48", 64, 48},       {"123x301", 123, 301},
};

const int kChannels[] = {1, 2, 3, 4};  // 2: any other count takes the generic copy

std::string Describe(const Shape& shape, int channels, const PassParams& p) {
    return std::string(shape.name) + ", " + std::to_string(channels) + " ch, shake " +
           std::to_string(p.shake) + ", swirl " + std::to_string(p.swirl) + ", noise " +
           std::to_string(p.noise);
}

// Runs `passes` passes of both and stops at the first difference.
void ExpectSamePasses(const Shape& shape, int channels, const PassParams& params, int passes,
                      std::uint32_t seed) {
    cv::Mat fast = test::PatternImage(shape.rows, shape.cols, channels);
    cv::Mat plain = fast.clone();
    CRandom fastRng(seed);
    CRandom plainRng(seed);
    for (int pass = 0; pass < passes; ++pass) {
        RunPass(fast, params, fastRng);
        test::ReferenceRunPass(plain, params, plainRng);
        ASSERT_EQ(fastRng.State(), plainRng.State()) << Describe(shape, channels, params) << ", pass " << pass;
        ASSERT_EQ(cv::norm(fast, plain, cv::NORM_INF), 0.0)
            << Describe(shape, channels, params) << ", pass " << pass;
    }
}

// Every test of the pass runs once per path (plain, SSE2, AVX2, AVX-512), forced in turn; paths
// this processor cannot run are skipped and say so.
class PassEquivalence : public ::testing::TestWithParam<PassPath> {
protected:
    void SetUp() override {
        if (!SetPassPath(GetParam())) GTEST_SKIP() << PassPathName(GetParam()) << " cannot run here";
    }
    void TearDown() override { SetPassPath(m_before); }

private:
    PassPath m_before = ActivePassPath();
};

INSTANTIATE_TEST_SUITE_P(EveryPath, PassEquivalence, ::testing::ValuesIn(kPassPaths),
                         [](const ::testing::TestParamInfo<PassPath>& info) { return PassPathName(info.param); });

TEST_P(PassEquivalence, EveryShapeAndChannelCountOverTheParameterGrid) {
    const std::vector<PassParams> grid = {
        {6, 0, 0},    {2, 0, 0},   {3, 1, 0},     {4, -1, 5},  {5, 2, 0},  {6, -2, 1},
        {7, 0, 1000}, {8, 1, 37},  {9, -1, 1000}, {10, 2, 0},  {10, 0, 0}, {2, -2, 1000},
    };
    for (const Shape& shape : kShapes) {
        for (int channels : kChannels) {
            for (const PassParams& params : grid) {
                ExpectSamePasses(shape, channels, params, 3, 1u);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Every strength over pictures of a few hundred thousand draws: many windows of draws, hits
// whose draws run past a window's end, columns that wrap inside a word of hits, and (tall)
// long runs of moves in few columns.
TEST_P(PassEquivalence, EveryShakeStrengthOnLargePictures) {
    for (const Shape& shape : {Shape{"300x517", 300, 517}, Shape{"3000x41", 3000, 41}}) {
        for (int shake = 2; shake <= 10; ++shake) {
            ExpectSamePasses(shape, 3, PassParams{shake, 0, 0}, 2, 0xdeadbeefu);
            if (HasFatalFailure()) return;
        }
    }
}

// More moves in a group of columns than are held back at once (2^18), so the store is made
// mid-column: about 310 thousand moves at shake 2 before the group of 64 columns closes.
TEST_P(PassEquivalence, MoreMovesThanTheStoreHolds) {
    ExpectSamePasses(Shape{"24000x70", 24000, 70}, 3, PassParams{2, 0, 0}, 1, 99u);
}

// Rays on an odd-sized picture, and on pictures wider than 16-bit coordinates reach.
TEST_P(PassEquivalence, SwirlRays) {
    const struct {
        Shape shape;
        int channels;
    } cases[] = {{{"333x211", 333, 211}, 4}, {{"1x40000", 1, 40000}, 1}, {{"3x33000", 3, 33000}, 3}};
    for (const auto& c : cases) {
        for (int swirl = -2; swirl <= 2; ++swirl) {
            ExpectSamePasses(c.shape, c.channels, PassParams{10, swirl, 0}, 2, 12345u);
            if (HasFatalFailure()) return;
        }
    }
}

// Generator states that wrap around 2^32 and odd starting points must not matter.
TEST_P(PassEquivalence, AnyStartingState) {
    const Shape shape{"41x57", 41, 57};
    for (std::uint32_t seed : {0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu, 0x9e3779b9u}) {
        ExpectSamePasses(shape, 3, PassParams{2, 1, 1000}, 2, seed);
        if (HasFatalFailure()) return;
    }
}

TEST_P(PassEquivalence, NoPictureDrawsOnlyForTheSwirlRays) {
    for (int swirl : {-2, -1, 1, 2}) {
        cv::Mat fast;
        cv::Mat plain;
        CRandom fastRng(7u);
        CRandom plainRng(7u);
        RunPass(fast, PassParams{2, swirl, 1000}, fastRng);
        test::ReferenceRunPass(plain, PassParams{2, swirl, 1000}, plainRng);
        EXPECT_EQ(fastRng.State(), plainRng.State()) << "swirl " << swirl;
        EXPECT_TRUE(fast.empty());
    }
}

TEST(DrawGeneration, FillDrawsAndTheWindowMatchOneDrawAtATime) {
    for (std::uint32_t seed : {1u, 0xfffffff0u, 0x12345678u}) {
        for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8},
                              std::size_t{9}, std::size_t{1001}}) {
            std::vector<std::uint16_t> out(n + 1, 0xabcd);
            CRandom rng(seed);
            const std::uint32_t after = FillDraws(seed, out.data(), n);
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], rng.Next()) << seed << " draw " << i;
            EXPECT_EQ(after, rng.State());
            EXPECT_EQ(out[n], 0xabcd) << "wrote past the end";
        }
        auto window = std::make_unique<pass::CDrawWindow>();
        window->Start(seed);
        CRandom rng(seed);
        for (int round = 0; round < 3; ++round) {
            for (std::size_t i = 0; i < pass::CDrawWindow::kSize; ++i) {
                ASSERT_EQ(window->Draw(i), rng.Next()) << seed << " round " << round << " entry " << i;
                ASSERT_EQ(window->State(i), rng.State());
            }
            window->Advance(0, 5);  // odd pieces: the vector body and the scalar tail
            window->Advance(5, pass::CDrawWindow::kSize);
        }
    }
}

TEST(DrawGeneration, WideFillDrawsMatchOneDrawAtATime) {
    using Fill = std::uint32_t (*)(std::uint32_t, std::uint16_t*, std::size_t);
    const struct {
        PassPath path;
        Fill fill;
    } paths[] = {{PassPath::Avx2, pass::FillDrawsAvx2}, {PassPath::Avx512, pass::FillDrawsAvx512}};
    for (const auto& wide : paths) {
        if (!CanRunPassPath(wide.path)) continue;
        for (std::uint32_t seed : {1u, 0xfffffff0u, 0x12345678u}) {
            for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{32},
                                  std::size_t{33}, std::size_t{1001}}) {
                std::vector<std::uint16_t> out(n + 1, 0xabcd);
                CRandom rng(seed);
                const std::uint32_t after = wide.fill(seed, out.data(), n);
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(out[i], rng.Next()) << PassPathName(wide.path) << " " << seed << " draw " << i;
                }
                EXPECT_EQ(after, rng.State()) << PassPathName(wide.path);
                EXPECT_EQ(out[n], 0xabcd) << PassPathName(wide.path) << " wrote past the end";
            }
        }
    }
}

}  // namespace
}  // namespace fantaro
