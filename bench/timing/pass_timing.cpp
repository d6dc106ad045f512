// SPDX-License-Identifier: GPL-3.0-or-later
// Times the pass on every path this processor can run, next to the plain one-draw-at-a-time pass,
// taking turns round after round and keeping each one's fastest round. On a shared machine the
// fastest round is the least disturbed one, and taking turns puts every path under the same
// conditions, so the ratios hold even while absolute times wander. The last line is the floor
// the pass is held against: the same number of draws from the widest vector generator, and one
// stream over the picture (every byte read and written once).
//
//     fantaro_pass_timing COLS ROWS SHAKE SWIRL NOISE [ROUNDS]
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "pixels/AnimationPass.h"
#include "pixels/PassPath.h"
#include "pixels/PassWide.h"
#include "platform/Random.h"
#include "support/ReferencePass.h"

namespace {

using namespace fantaro;

// The thread's own CPU time: time this thread spent waiting for a core does not count.
double NowMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

bool ReadInt(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

// Draws a pass makes on a copy of the picture: the generator stepped until it stands where the
// pass left it.
std::uint64_t DrawsOfPass(const cv::Mat& image, const PassParams& params) {
    cv::Mat copy = image.clone();
    CRandom before(1u);
    CRandom after(1u);
    RunPass(copy, params, after);
    std::uint64_t draws = 0;
    for (; before.State() != after.State(); ++draws) before.Next();
    return draws;
}

volatile unsigned char gFlip = 0;  // read at run time, so the stream cannot be folded away

void Floor(cv::Mat& image, std::uint64_t draws, std::vector<std::uint16_t>& buffer, std::uint32_t& state) {
    const auto fill = CanRunPassPath(PassPath::Avx2) ? pass::FillDrawsAvx2 : FillDraws;
    for (std::uint64_t done = 0; done < draws; done += buffer.size()) {
        state = fill(state, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), draws - done)));
    }
    const unsigned char flip = gFlip;
    const std::size_t rowBytes = image.cols * image.elemSize();
    for (int y = 0; y < image.rows; ++y) {
        unsigned char* row = image.ptr<unsigned char>(y);
        for (std::size_t i = 0; i < rowBytes; ++i) row[i] ^= flip;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int cols = 0, rows = 0, rounds = 20;
    PassParams params;
    if ((argc != 6 && argc != 7) || !ReadInt(argv[1], 1, 100000, cols) || !ReadInt(argv[2], 1, 100000, rows) ||
        !ReadInt(argv[3], 0, 100, params.shake) || !ReadInt(argv[4], -360, 360, params.swirl) ||
        !ReadInt(argv[5], 0, 1000000, params.noise) || (argc == 7 && !ReadInt(argv[6], 1, 100000, rounds))) {
        std::fprintf(stderr, "usage: %s COLS ROWS SHAKE SWIRL NOISE [ROUNDS]\n", argv[0]);
        return 2;
    }
    cv::Mat image(rows, cols, CV_8UC3);
    cv::RNG gen(7);
    gen.fill(image, cv::RNG::UNIFORM, 0, 256);
    CRandom rng(1u);

    const std::uint64_t draws = DrawsOfPass(image, params);
    std::vector<std::uint16_t> drawBuffer(4096);
    std::uint32_t floorState = 1u;

    constexpr int kEntries = 6;  // the plain pass, each path, the floor
    constexpr int kFloor = kEntries - 1;
    double fastest[kEntries];
    for (double& ms : fastest) ms = 1e300;
    for (int round = 0; round < rounds; ++round) {
        for (int entry = 0; entry < kEntries; ++entry) {
            if (entry > 0 && entry < kFloor && !SetPassPath(kPassPaths[entry - 1])) continue;
            const double start = NowMs();
            if (entry == 0) {
                test::ReferenceRunPass(image, params, rng);
            } else if (entry == kFloor) {
                Floor(image, draws, drawBuffer, floorState);
            } else {
                RunPass(image, params, rng);
            }
            const double ms = NowMs() - start;
            if (ms < fastest[entry]) fastest[entry] = ms;
        }
    }
    const double pixels = static_cast<double>(rows) * cols;
    std::printf("%dx%d shake %d swirl %d noise %d, fastest of %d rounds, one thread\n", cols, rows, params.shake,
                params.swirl, params.noise, rounds);
    std::printf("%-14s %10s %8s %9s\n", "pass", "ms", "ns/px", "speed-up");
    for (int entry = 0; entry < kEntries; ++entry) {
        if (fastest[entry] >= 1e300) continue;
        const std::string name = entry == 0        ? "plain (oracle)"
                                 : entry == kFloor ? "floor"
                                                   : PassPathName(kPassPaths[entry - 1]);
        std::printf("%-14s %10.3f %8.3f %8.2fx\n", name.c_str(), fastest[entry], fastest[entry] * 1e6 / pixels,
                    fastest[0] / fastest[entry]);
    }
    double widest = 1e300;
    for (int entry = 1; entry < kFloor; ++entry) widest = std::min(widest, fastest[entry]);
    std::printf("%llu draws; fastest path %.2fx the floor\n", static_cast<unsigned long long>(draws),
                widest / fastest[kFloor]);
    return 0;
}
