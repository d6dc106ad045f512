// SPDX-License-Identifier: GPL-3.0-or-later
// The five one-shot filters: values worked out by hand, and the canvas buffer they must keep.
#include <gtest/gtest.h>

#include <vector>

#include "canvas/FantaroView.h"
#include "panel/PanelControls.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

using test::SameBytes;

using test::PatternImage;

// Every filter in one array, so that the loops below run each one; Name turns each into a readable
// label for the failure trace.
constexpr Filter kAllFilters[] = {Filter::Blur, Filter::ContrastUp, Filter::ContrastDown, Filter::Negative,
                                  Filter::Unsharp};

// Gives the label that SCOPED_TRACE prints. The "?" after the switch is reached only for a value
// outside the five cases.
const char* Name(Filter f) {
    switch (f) {
        case Filter::Blur: return "blur";
        case Filter::ContrastUp: return "contrast up";
        case Filter::ContrastDown: return "contrast down";
        case Filter::Negative: return "negative";
        case Filter::Unsharp: return "unsharp";
    }
    return "?";
}

// 1 or 3 channels: the usual pattern. 4 channels: the pattern's colour with channel 0 repeated
// as the fourth, so a filter that treats the fourth channel differently shows.
cv::Mat FilterFixture(int channels) {
    // Every fixture is 8 rows by 10 columns. The 4-channel one is built from the 3-channel
    // pattern, so its first three channels hold that same colour.
    if (channels != 4) return PatternImage(8, 10, channels);
    const cv::Mat colour = PatternImage(8, 10, 3);
    std::vector<cv::Mat> planes;
    // cv::split gives one single-channel plane per colour. The clone gives the fourth plane its
    // own bytes, and cv::merge interleaves the four planes into one CV_8UC4 picture.
    cv::split(colour, planes);
    planes.push_back(planes[0].clone());
    cv::Mat out;
    cv::merge(planes, out);
    return out;
}

// Each row holds an index, the contrast-up value and the contrast-down value that MakeGammaTable
// must give there. Both tables keep 0 and 255 unchanged.
TEST(Gamma, TellingRowsOfBothTables) {
    const struct {
        int i, up, down;
    } rows[] = {{0, 0, 0},       {1, 0, 1},       {2, 1, 3},       {8, 5, 10},      {16, 11, 20},   {32, 25, 38},
                {64, 54, 72},    {128, 118, 136}, {192, 186, 197}, {254, 253, 254}, {255, 255, 255}};
    // In both tables, mid values move in opposite directions: 128 goes to 118 going up and to 136
    // going down.
    const GammaTable up = MakeGammaTable(kContrastUpGamma);
    const GammaTable down = MakeGammaTable(kContrastDownGamma);
    for (const auto& r : rows) {
        EXPECT_EQ(up[r.i], r.up) << "i = " << r.i;
        EXPECT_EQ(down[r.i], r.down) << "i = " << r.i;
    }
    // Raising contrast lowers every value but the ends; lowering it raises 2..243 only.
    for (int i = 0; i < 256; ++i) {
        // 0 and 255 are left out because the up table keeps them. Inside that range, even 254
        // drops, to 253.
        if (i >= 1 && i <= 254) {
            EXPECT_LT(up[i], i) << "i = " << i;
        }
        // The down table keeps 0, 1 and 244..255 as they are (1 -> 1 and 254 -> 254 above), so
        // only 2..243 must rise; the else branch checks those fixed points.
        if (i >= 2 && i <= 243) {
            EXPECT_GT(down[i], i) << "i = " << i;
        } else {
            EXPECT_EQ(down[i], i) << "i = " << i;
        }
    }
}

// Each press maps the bytes the previous press left through the table again: 200 -> 194 -> 188 ...
// -> 120 after ten presses, with each step starting from an already rounded integer.
TEST(Gamma, PressesRepeatAndTruncate) {
    CFantaroView view;
    test::SetPicture(view, cv::Mat(2, 3, CV_8UC3, cv::Scalar::all(200)));
    const int expected[] = {194, 188, 181, 174, 166, 158, 149, 140, 130, 120};
    for (int e : expected) {
        view.ApplyFilter(Filter::ContrastUp);
        // reshape(1) views all three channels as one plane, so countNonZero counts every byte that
        // differs from e. Zero means the whole 2 x 3 picture holds e.
        EXPECT_EQ(cv::countNonZero(view.Picture().reshape(1) != e), 0) << "expected " << e;
    }

    // Up and then down does not return to the start: 128 -> 118 -> 126, because the down table
    // sends 118 to 126, not 128.
    test::SetPicture(view, cv::Mat(1, 1, CV_8UC1, cv::Scalar(128)));
    view.ApplyFilter(Filter::ContrastUp);
    EXPECT_EQ(view.Picture().at<uchar>(0, 0), 118);
    view.ApplyFilter(Filter::ContrastDown);
    EXPECT_EQ(view.Picture().at<uchar>(0, 0), 126);
}

// For every filter on 1, 3 and 4 channels, the result must sit in the canvas's existing buffer,
// keep its type and size, and actually differ from the input.
TEST(Filters, KeepBufferTypeAndTreatEveryChannelAlike) {
    for (int channels : {1, 3, 4}) {
        for (Filter f : kAllFilters) {
            SCOPED_TRACE(testing::Message() << Name(f) << ", " << channels << " channels");
            CFantaroView view;
            test::SetPicture(view, FilterFixture(channels));
            const cv::Mat before = view.Picture().clone();
            // The raw pointer is taken before filtering. If it is equal afterwards, the filter
            // wrote in place instead of giving the Mat a new allocation.
            const uchar* buffer = view.Picture().data;
            view.ApplyFilter(f);
            EXPECT_EQ(view.Picture().data, buffer);
            EXPECT_EQ(view.Picture().type(), before.type());
            EXPECT_EQ(view.Picture().size(), before.size());
            // The pattern is not uniform, so every filter, blur included, must change some byte. A
            // filter that did nothing would pass the shape checks but fail here.
            EXPECT_FALSE(SameBytes(view.Picture(), before));
            // The fourth channel started as a copy of channel 0. If all channels are treated
            // alike, the two still match after the filter.
            if (channels == 4) {
                std::vector<cv::Mat> planes;
                cv::split(view.Picture(), planes);
                EXPECT_EQ(cv::countNonZero(planes[3] != planes[0]), 0);
            }
        }
    }
}

TEST(Filters, NegativeTwiceGivesThePictureBackAndClearsOpaqueAlpha) {
    CFantaroView view;
    // Negative maps x to 255 - x on every channel, the fourth included: (0, 100, 254, 255) becomes
    // (255, 155, 1, 0), so a fully opaque 255 turns into 0.
    test::SetPicture(view, cv::Mat(2, 2, CV_8UC4, cv::Scalar(0, 100, 254, 255)));
    view.ApplyFilter(Filter::Negative);
    EXPECT_EQ(view.Picture().at<cv::Vec4b>(1, 1), cv::Vec4b(255, 155, 1, 0));

    for (int channels : {1, 3, 4}) {
        test::SetPicture(view, PatternImage(5, 7, channels));
        const cv::Mat original = view.Picture().clone();
        view.ApplyFilter(Filter::Negative);
        // 255 - (255 - x) = x, so two presses must give back every byte, for any channel count.
        view.ApplyFilter(Filter::Negative);
        EXPECT_TRUE(SameBytes(view.Picture(), original)) << channels << " channels";
    }
}

// On a flat picture, the blur's average and unsharp's centre-minus-neighbours both return the same
// value, also at the reflected border. Not a byte may change.
TEST(Filters, BlurAndUnsharpKeepUniformPicture) {
    for (int channels : {1, 3, 4}) {
        for (Filter f : {Filter::Blur, Filter::Unsharp}) {
            SCOPED_TRACE(testing::Message() << Name(f) << ", " << channels << " channels");
            CFantaroView view;
            // CV_8UC(channels) takes only the first `channels` values of the Scalar, e.g. 77 alone
            // for grey.
            const cv::Mat uniform(6, 9, CV_8UC(channels), cv::Scalar(77, 3, 250, 128));
            // The view gets a copy, so `uniform` stays a separate reference for the comparison
            // after the filter.
            test::SetPicture(view, uniform.clone());
            view.ApplyFilter(f);
            EXPECT_TRUE(SameBytes(view.Picture(), uniform));
        }
    }
}

// A default view has no picture. Every filter must leave it empty, with no buffer allocated.
TEST(Filters, WithoutPictureNothingHappens) {
    for (Filter f : kAllFilters) {
        SCOPED_TRACE(Name(f));
        CFantaroView view;
        view.ApplyFilter(f);
        EXPECT_TRUE(view.Picture().empty());
        EXPECT_EQ(view.Picture().data, nullptr);
    }
}

TEST(Filters, UnsharpMaskByHand) {
    // 3 x 3 grey: `around` everywhere, `centre` in the middle. With the border reflected
    // (reflect-101), the middle sees itself and 8 x around; an edge pixel sees the middle
    // twice among its 8 neighbours, a corner four times. Off-centre weight -a/9, centre 1 + 8a/9.
    const struct {
        // amount is the sharpening weight a in the formula above. At 0 the output must equal the
        // input.
        float amount;
        int centre, around;
        int outCentre, outEdge, outCorner;
    } cases[] = {
        // 13/9*140 - 400/18 = 180; 13/9*50 - (280+300)/18 = 40; 13/9*50 - (560+200)/18 = 30
        {0.5f, 140, 50, 180, 40, 30},
        // 17/9*140 - 400/9 = 220; 17/9*50 - 580/9 = 30; 17/9*50 - 760/9 = 10
        {1.0f, 140, 50, 220, 30, 10},
        {0.0f, 140, 50, 140, 50, 50},
        // 13/9*250 = 361 saturates; 0 - 250*2/18 and 0 - 250*4/18 saturate at 0
        {0.5f, 250, 0, 255, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount << ", centre " << c.centre);
        // The grey square holds `around` everywhere except the single middle pixel (1, 1), which
        // holds `centre`.
        cv::Mat src(3, 3, CV_8UC1, cv::Scalar(c.around));
        src.at<uchar>(1, 1) = static_cast<uchar>(c.centre);
        // dst is allocated beforehand with the right size and type. The pointer check below shows
        // that UnsharpMask writes into it and does not reallocate.
        cv::Mat dst(3, 3, CV_8UC1, cv::Scalar(0));
        const uchar* buffer = dst.data;
        UnsharpMask(src, dst, c.amount);
        ASSERT_EQ(dst.data, buffer);
        // The input is symmetric, so the expected output is too: corners, edges and centre laid
        // out row by row.
        const cv::Mat expected = (cv::Mat_<uchar>(3, 3) << c.outCorner, c.outEdge, c.outCorner, c.outEdge,
                                  c.outCentre, c.outEdge, c.outCorner, c.outEdge, c.outCorner);
        EXPECT_TRUE(SameBytes(dst, expected)) << dst;
    }
}

TEST(Filters, UnsharpButtonSharpensAStepByHalf) {
    // Columns 10, 10, 100, 100; rows repeat, so only the columns matter. Column 1 has 5 x 10
    // and 3 x 100 around it: 13/9*10 - 350/18 = -5 -> 0. Column 2: 13/9*100 - 530/18 = 115.
    // Reflect-101 gives columns 0 and 3 only their own value around them, so they keep it.
    CFantaroView view;
    // Three equal rows of 10, 10, 100, 100, which form one vertical step.
    test::SetPicture(view, cv::Mat((cv::Mat_<uchar>(3, 4) << 10, 10, 100, 100, 10, 10, 100, 100, 10, 10, 100, 100)));
    view.ApplyFilter(Filter::Unsharp);
    // The step is steepened on both sides: the dark side drops to 0 (clamped from -5) and the
    // bright side overshoots to 115, while the outer columns stay as they were.
    const cv::Mat expected = (cv::Mat_<uchar>(3, 4) << 10, 0, 115, 100, 10, 0, 115, 100, 10, 0, 115, 100);
    EXPECT_TRUE(SameBytes(view.Picture(), expected)) << view.Picture();
}

}  // namespace
}  // namespace fantaro
