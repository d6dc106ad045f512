// SPDX-License-Identifier: GPL-3.0-or-later
// Times the pass on every path this processor can run, next to the plain one-draw-at-a-time pass,
// taking turns round after round and keeping each one's fastest round. On a shared machine the
// fastest round is the least disturbed one, and taking turns puts every path under the same
// conditions, so the ratios hold even while absolute times wander.
//
//     fantaro_pass_timing COLS ROWS SHAKE SWIRL NOISE [ROUNDS]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <opencv2/core.hpp>

#include "pixels/AnimationPass.h"
#include "pixels/PassPath.h"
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

    constexpr int kEntries = 5;  // the plain pass, then each path
    double fastest[kEntries];
    for (double& ms : fastest) ms = 1e300;
    for (int round = 0; round < rounds; ++round) {
        for (int entry = 0; entry < kEntries; ++entry) {
            if (entry > 0 && !SetPassPath(kPassPaths[entry - 1])) continue;
            const double start = NowMs();
            if (entry == 0) {
                test::ReferenceRunPass(image, params, rng);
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
        const std::string name = entry == 0 ? "plain (oracle)" : PassPathName(kPassPaths[entry - 1]);
        std::printf("%-14s %10.3f %8.3f %8.2fx\n", name.c_str(), fastest[entry], fastest[entry] * 1e6 / pixels,
                    fastest[0] / fastest[entry]);
    }
    return 0;
}
