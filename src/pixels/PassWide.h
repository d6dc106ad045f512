// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Entry points of the pass built for wider instruction sets (ShakeAvx2.cpp, ShakeAvx512.cpp).
// Call them only when CanRunPassPath says the processor has the set. Internal to src/pixels.
#include <cstddef>
#include <cstdint>

namespace fantaro::pass {

// The shake on a picture of at least 5x5 with 2 <= shake <= 9; returns the draws it made.
std::uint64_t ShakeAvx2(unsigned char* data, int rows, int cols, std::size_t ch, int shake, std::uint32_t state);
std::uint64_t ShakeAvx512(unsigned char* data, int rows, int cols, std::size_t ch, int shake, std::uint32_t state);

// FillDraws (platform/Random.h), 32 lanes at a time.
std::uint32_t FillDrawsAvx2(std::uint32_t state, std::uint16_t* out, std::size_t n);
std::uint32_t FillDrawsAvx512(std::uint32_t state, std::uint16_t* out, std::size_t n);

}  // namespace fantaro::pass
