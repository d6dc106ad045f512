// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/Random.h"

namespace fantaro {
namespace {

TEST(Random, FirstDrawsFromStateOne) {
    CRandom rng;
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected) EXPECT_EQ(rng.Next(), e);
}

TEST(Random, SkipMatchesDrawingOneByOne) {
    for (std::uint64_t n : {0ull, 1ull, 2ull, 7ull, 1000ull, 123457ull}) {
        CRandom stepped(12345u);
        for (std::uint64_t i = 0; i < n; ++i) stepped.Next();
        CRandom jumped(12345u);
        jumped.Skip(n);
        EXPECT_EQ(jumped.State(), stepped.State()) << n << " draws";
    }
}

TEST(Random, PeriodIsTwoToThe32) {
    // Full-period LCG: a jump of 2^32 draws lands on the same state, and no smaller power of two does.
    CRandom rng(99u);
    rng.Skip(1ull << 32);
    EXPECT_EQ(rng.State(), 99u);
    CRandom half(99u);
    half.Skip(1ull << 31);
    EXPECT_NE(half.State(), 99u);
}

}  // namespace
}  // namespace fantaro
