// SPDX-License-Identifier: GPL-3.0-or-later
// Behaviour of the shake, swirl and noise steps on small pictures, with the draws worked out
// by hand from the generator's sequence (state 1 gives 41, 18467, 6334, 26500, 19169, ...).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pixels/AnimationPass.h"
#include "support/FakeWnd.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

using test::SameBytes;

using test::PatternImage;
using test::StateAfter;

constexpr double kPi = 3.14159265358979323846;

// --- shake -----------------------------------------------------------------------------

struct FiveByFiveCase {
    const char* what;
    std::uint32_t state;
    int shake;
    int draws;
    bool moves;
    int sx, sy;  // source copied onto (2, 2)
};

TEST(ShakeBehaviour, OnlyInteriorPixelOfFiveByFive) {
    // 5 x 5 has exactly one interior pixel, (2, 2). Draws per case (state -> d1 d2 d3 d4):
    const FiveByFiveCase cases[] = {
        // 41 % 2 = 1: stays, one draw.
        {"miss", 1u, 2, 1, false, 0, 0},
        // 41 % 9 = 5: stays.
        {"miss, shake 9", 1u, 9, 1, false, 0, 0},
        // 29358 even; h = 1 so vertical; 24464 % 5 = 4 -> row 4; 5705 % 3 = 2 -> column 3.
        {"shake 2 vertical", 752224798u, 2, 4, true, 3, 4},
        // 24464 % 4 = 0; 5705 % 2 = 1 so horizontal; 28145 % 3 = 2 -> row 3; 23281 % 5 = 1 -> column 1.
        {"shake 4 horizontal", 1766988168u, 4, 4, true, 1, 3},
        // 18716 % 4 = 0; 19718 % 2 = 0 so vertical; 19895 % 5 = 0 -> row 0 (the frame); 5447 % 3 = 2 -> column 3.
        {"shake 4 vertical from the frame", 3289249106u, 4, 4, true, 3, 0},
        // 14604 % 6 = 0; 3902 % 3 = 2 so horizontal; 153 % 3 = 0 -> row 1; 292 % 5 = 2 -> column 2.
        {"shake 6 horizontal", 4270317332u, 6, 4, true, 2, 1},
    };
    for (const FiveByFiveCase& c : cases) {
        SCOPED_TRACE(c.what);
        const cv::Mat original = PatternImage(5, 5, 3);
        cv::Mat image = original.clone();
        CRandom rng(c.state);
        RunPass(image, PassParams{c.shake, 0, 0}, rng);

        cv::Mat expected = original.clone();
        if (c.moves) expected.at<cv::Vec3b>(2, 2) = original.at<cv::Vec3b>(c.sy, c.sx);
        EXPECT_TRUE(SameBytes(image, expected));
        EXPECT_EQ(rng.State(), StateAfter(c.state, c.draws));
    }
}

TEST(ShakeBehaviour, NarrowOrShortPictureIsNotVisited) {
    const cv::Size sizes[] = {{4, 9}, {9, 4}, {4, 4}, {1, 30}};  // width x height
    for (const cv::Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const cv::Mat original = PatternImage(size.height, size.width, 3);
        cv::Mat image = original.clone();
        CRandom rng(1u);
        ShakeStep(image, 2, rng);
        EXPECT_TRUE(SameBytes(image, original));
        EXPECT_EQ(rng.State(), 1u);
    }
}

// Every pixel holds its own position, so a copied value tells where it came from.
cv::Mat PositionImage(int rows, int cols) {
    cv::Mat image(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x), uchar(y), 0x5a);
    return image;
}

TEST(ShakeBehaviour, SourcesStayWithinReachAndFrameIsNeverWritten) {
    const int rows = 30;
    const int cols = 40;
    for (int shake : {2, 3, 4, 9}) {
        SCOPED_TRACE(testing::Message() << "shake " << shake);
        const bool verticalOnly = shake / 2 == 1;
        const cv::Mat original = PositionImage(rows, cols);
        cv::Mat image = original.clone();
        CRandom rng(20240611u);
        ShakeStep(image, shake, rng);

        const auto interior = [&](int x, int y) { return x >= 2 && x <= cols - 3 && y >= 2 && y <= rows - 3; };
        // At the moment (x, y) is copied, pixels visited before it (earlier columns, or higher in
        // its column) hold their final value; all others still hold their original one.
        const auto valueWhenCopied = [&](int sx, int sy, int x, int y) {
            const bool before = interior(sx, sy) && (sx < x || (sx == x && sy < y));
            return before ? image.at<cv::Vec3b>(sy, sx) : original.at<cv::Vec3b>(sy, sx);
        };
        int moved = 0;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                const cv::Vec3b now = image.at<cv::Vec3b>(y, x);
                if (now == original.at<cv::Vec3b>(y, x)) continue;
                ASSERT_TRUE(interior(x, y)) << "frame pixel " << x << "," << y << " written";
                ++moved;
                bool reachable = false;
                for (int dy = -2; dy <= 2 && !reachable; ++dy) {
                    for (int dx = -2; dx <= 2 && !reachable; ++dx) {
                        const bool vertical = std::abs(dx) <= 1;
                        const bool horizontal = std::abs(dy) <= 1;
                        if (!(vertical || (horizontal && !verticalOnly))) continue;
                        reachable = valueWhenCopied(x + dx, y + dy, x, y) == now;
                    }
                }
                EXPECT_TRUE(reachable) << "pixel " << x << "," << y << " took (" << int(now[0]) << ","
                                       << int(now[1]) << ")";
            }
        }
        // About one interior pixel in `shake` moves; some of those pick themselves.
        EXPECT_GT(moved, (cols - 4) * (rows - 4) / (2 * shake));
    }
}

// --- a whole pass ----------------------------------------------------------------------

TEST(PassBehaviour, SwitchedOffStepsChangeNothingAndDrawNothing) {
    const PassParams params[] = {{10, 0, 0}, {11, 0, 0}, {1000, 0, -5}};
    for (const PassParams& p : params) {
        SCOPED_TRACE(testing::Message() << "shake " << p.shake << " noise " << p.noise);
        const cv::Mat original = PatternImage(12, 9, 3);
        cv::Mat image = original.clone();
        CRandom rng(777u);
        RunPass(image, p, rng);
        EXPECT_TRUE(SameBytes(image, original));
        EXPECT_EQ(rng.State(), 777u);
    }
}

TEST(PassBehaviour, NoiseDrawsComeAfterShakeAndSwirl) {
    // From state 1 on 5 x 5 x 3: shake 9 misses (41 % 9 = 5, one draw), the swirl at 2 makes
    // 180 draws, then the noise point uses draws 182..190, worked out as value, row, column.
    cv::Mat image = PatternImage(5, 5, 3);
    CRandom rng(1u);
    RunPass(image, PassParams{9, 2, 1}, rng);
    EXPECT_EQ(image.at<cv::Vec3b>(3, 4)[0], 126);
    EXPECT_EQ(image.at<cv::Vec3b>(3, 0)[1], 50);
    EXPECT_EQ(image.at<cv::Vec3b>(2, 2)[2], 204);
    EXPECT_EQ(rng.State(), StateAfter(1u, 1 + 180 + 9));
}

// --- noise -----------------------------------------------------------------------------

struct NoiseWrite {
    int x, y, k, value;
};

TEST(NoiseBehaviour, OnePointSetsOneByteInEachChannel) {
    // From state 1, on 7 rows x 11 columns: (41, 18467 % 7 = 1, 6334 % 11 = 9),
    // (26500 % 256 = 132, 19169 % 7 = 3, 15724 % 11 = 5), (11478 % 256 = 214, 0, 1),
    // (24464 % 256 = 144, 5705 % 7 = 0, 28145 % 11 = 7).
    const NoiseWrite all[] = {{9, 1, 0, 41}, {5, 3, 1, 132}, {1, 0, 2, 214}, {7, 0, 3, 144}};
    for (int channels : {1, 3, 4}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        cv::Mat image(7, 11, CV_8UC(channels), cv::Scalar::all(0));
        CRandom rng(1u);
        NoiseStep(image, 1, rng);

        cv::Mat expected(7, 11, CV_8UC(channels), cv::Scalar::all(0));
        for (int k = 0; k < channels; ++k) {
            const NoiseWrite& w = all[k];
            expected.data[(w.y * 11 + w.x) * channels + w.k] = static_cast<uchar>(w.value);
        }
        EXPECT_TRUE(SameBytes(image, expected));
        EXPECT_EQ(rng.State(), StateAfter(1u, 3 * channels));
    }
}

// --- swirl -----------------------------------------------------------------------------

TEST(SwirlBehaviour, OneDrawPerRayEvenWithNothingToWrite) {
    const struct {
        int swirl;
        int rays;
    } cases[] = {{1, 360}, {-1, 360}, {2, 180}, {-2, 180}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "swirl " << c.swirl);
        cv::Mat image(1, 1, CV_8UC3, cv::Scalar(7, 8, 9));
        CRandom rng(4242u);
        RunPass(image, PassParams{6, c.swirl, 0}, rng);
        EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(7, 8, 9));
        EXPECT_EQ(rng.State(), StateAfter(4242u, c.rays));
    }
}

// Ray angles of one swirl pass, from the same draws the step makes: b + (d % (s*100)) / 100.
std::vector<double> RayAngles(int swirl, std::uint32_t state) {
    CRandom rng(state);
    std::vector<double> angles;
    for (int b = 0; b > -360 && b < 360; b += swirl) angles.push_back(b + (rng.Next() % (swirl * 100)) / 100.0);
    return angles;
}

// Pixels that the straight rays from the centre pass through, up to length n.
cv::Mat RayCells(const std::vector<double>& angles, int rows, int cols) {
    cv::Mat mask(rows, cols, CV_8U, cv::Scalar(0));
    const int cx = cols / 2;
    const int cy = rows / 2;
    const int n = cx + cy;
    for (double deg : angles) {
        const double r = deg * kPi / 180.0;
        for (double t = 0; t <= n - 1 + 1e-9; t += 0.02) {
            for (double ox : {-0.03, 0.0, 0.03}) {
                for (double oy : {-0.03, 0.0, 0.03}) {
                    const int x = static_cast<int>(cx + t * std::cos(r) + ox);
                    const int y = static_cast<int>(cy + t * std::sin(r) + oy);
                    if (x >= 0 && x < cols && y >= 0 && y < rows) mask.at<uchar>(y, x) = 1;
                }
            }
        }
    }
    return mask;
}

TEST(SwirlBehaviour, WritesOnlyPixelsOnRays) {
    const int rows = 61;
    const int cols = 81;
    for (int swirl : {2, -1}) {
        SCOPED_TRACE(testing::Message() << "swirl " << swirl);
        const std::uint32_t state = 99u;
        const cv::Mat original = PatternImage(rows, cols, 3);
        cv::Mat image = original.clone();
        CRandom rng(state);
        SwirlStep(image, swirl, rng);
        EXPECT_EQ(rng.State(), StateAfter(state, 360 / std::abs(swirl)));

        const cv::Mat onRay = RayCells(RayAngles(swirl, state), rows, cols);
        int changed = 0;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                if (image.at<cv::Vec3b>(y, x) == original.at<cv::Vec3b>(y, x)) continue;
                ++changed;
                EXPECT_TRUE(onRay.at<uchar>(y, x)) << "pixel " << x << "," << y << " lies on no ray";
            }
        }
        EXPECT_GT(changed, 0);
    }
}

TEST(SwirlBehaviour, PositiveTurnsClockwiseNegativeAnticlockwise) {
    // A bright wedge from -5 to +5 degrees (0 is +x, angles grow towards +y, which is down),
    // away from the centre where rays overlap. The content moves by s: its leading edge gains
    // bright pixels, the far side of its trailing edge gains none.
    const int size = 121;
    const int c = size / 2;
    const auto angleOf = [&](int x, int y) { return std::atan2(y + 0.5 - c, x + 0.5 - c) * 180.0 / kPi; };
    const auto radiusOf = [&](int x, int y) { return std::hypot(x + 0.5 - c, y + 0.5 - c); };
    cv::Mat wedge(size, size, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (radiusOf(x, y) >= 30 && radiusOf(x, y) <= 55 && angleOf(x, y) >= -5 && angleOf(x, y) < 5)
                wedge.at<uchar>(y, x) = 255;

    const struct {
        int swirl;
        double leadFrom, leadTo;    // just past the leading edge: some pixel turns bright
        double quietFrom, quietTo;  // well behind the trailing edge: none does
    } cases[] = {{1, 5, 8, -20, -8}, {-1, -8, -5, 8, 20}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "swirl " << k.swirl);
        cv::Mat image = wedge.clone();
        CRandom rng(31337u);
        SwirlStep(image, k.swirl, rng);
        int lead = 0;
        int quiet = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const double r = radiusOf(x, y);
                const double a = angleOf(x, y);
                if (r < 30 || r > 55 || image.at<uchar>(y, x) != 255 || wedge.at<uchar>(y, x) == 255) continue;
                if (a >= k.leadFrom && a < k.leadTo) ++lead;
                if (a >= k.quietFrom && a < k.quietTo) ++quiet;
            }
        }
        EXPECT_GT(lead, 0);
        EXPECT_EQ(quiet, 0);
    }
}

}  // namespace
}  // namespace fantaro
