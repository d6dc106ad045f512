// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The vector paths use SSE2, which every x86-64 processor has; elsewhere, or when the build
// defines FANTARO_NO_SIMD (to check the portable paths against the same tests), plain C++ runs.
#if defined(__SSE2__) && !defined(FANTARO_NO_SIMD)
#define FANTARO_SSE2 1
#include <emmintrin.h>
#else
#define FANTARO_SSE2 0
#endif
